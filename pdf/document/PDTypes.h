#pragma once
// Small value types of the document model: the permissions record and its
// one-byte mask, the header version, page sizes, catalog display modes,
// document action triggers and page insertion flags.

#include "CryptSettings.h"

#include <cstdint>
#include <string>

struct TqzPDPermissions {
    bool Print = false;
    bool PrintHighQuality = false;
    bool ModifyContents = false;
    bool CopyText = false;
    bool ModifyTextAnnots = false;
    bool FillForms = false;
    bool AssmbleDoc = false;
    bool PrintToDigitalCopy = false;
    std::string OwnerPassword;
    std::string UserPassword;
    TqzPDFEncryptionLevel Level = TqzPDFEncryptionLevel::elAES_128Bit;
    bool Enable = false;
};

// The mask bits: 0x01 copy text, 0x02 modify contents, 0x04 print, 0x08
// modify text annotations, 0x10 fill forms, 0x20 print to digital copy,
// 0x40 assemble, 0x80 print in high quality. Passwords, level and Enable
// do not enter it.
uint8_t PermissionsToFlags(const TqzPDPermissions& APermissions);
// The record of a mask: empty passwords, level RC4 40-bit, not enabled.
TqzPDPermissions FlagsToPermissions(uint8_t AFlags);

enum class TqzPDVersion : uint8_t { v10, v11, v12, v13, v14, v15, v16, v17 };

struct TqzPageSize {
    double Width = 0;
    double Height = 0;
};

enum class TqzPDLayoutMode : uint8_t {
    lmNone, lmSinglePage, lmOneColumn, lmTwoColumnLeft, lmTwoColumnRight, lmTwoPageLeft, lmTwoPageRight
};

enum class TqzPDPageMode : uint8_t {
    pmNone, pmUseNone, pmUseThumbs, pmUseBookmarks, pmFullScreen, pmOCVisible, pmAttachmentsVisible
};

enum class TqzDocActionTrigger : uint8_t {
    atBeforeDocClose, atBeforeDocSave, atAfterDocSave, atBeforeDocPrint, atAfterDocPrint, atBeforeDocOpen
};

// Passed along by the insertion operations and not acted upon.
enum class TqzPageInsertFlages : uint8_t { InsertBookmarks, InsertThreads, InsertAll };

// Where a page's new content layer goes: under or over what it shows.
enum class TRenderMode : uint8_t { rmUnderLay, rmOverLay };

enum class TqzPageActionTrigger : uint8_t { atBeforePageOpen, atAfterPageClose };

enum class TqzPDTransitionEffect : uint8_t {
    teNone, teSplitHorizontalInward, teSplitHorizontalOutward, teSplitVerticalInward, teSplitVerticalOutward,
    teBlindsHorizontal, teBlindsVertical, teBoxInward, teBoxOutward, teWipeLeftToRight, teWipeBottomToTop,
    teWipeRightToLeft, teWipeTopToBottom, teDissolve, teGlitterLeftToRight, teGlitterTopToBottom,
    teGlitterTopLeftToBottomRight
};
