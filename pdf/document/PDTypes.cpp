/*
 * Packs the eight permission switches into one byte and unpacks them, each bit pairing with the
 * same member both ways; copy text plus print, for example, gives 0x01 | 0x04 = 0x05, which
 * unpacks to those two alone.
 */
#include "PDTypes.h"

uint8_t PermissionsToFlags(const TqzPDPermissions& P) {
    uint8_t m = 0;
    if (P.CopyText) m |= 0x01;
    if (P.ModifyContents) m |= 0x02;
    if (P.Print) m |= 0x04;
    if (P.ModifyTextAnnots) m |= 0x08;
    if (P.FillForms) m |= 0x10;
    if (P.PrintToDigitalCopy) m |= 0x20;
    if (P.AssmbleDoc) m |= 0x40;
    if (P.PrintHighQuality) m |= 0x80;
    return m;
}

TqzPDPermissions FlagsToPermissions(uint8_t F) {
    TqzPDPermissions p;
    p.CopyText = F & 0x01;
    p.ModifyContents = F & 0x02;
    p.Print = F & 0x04;
    p.ModifyTextAnnots = F & 0x08;
    p.FillForms = F & 0x10;
    p.PrintToDigitalCopy = F & 0x20;
    p.AssmbleDoc = F & 0x40;
    p.PrintHighQuality = F & 0x80;
    p.Level = TqzPDFEncryptionLevel::elRC4_40Bit;
    return p;
}
