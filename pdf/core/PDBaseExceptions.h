#pragma once
// Hard failures of the object layer, the reader and the base document. Each
// has the fixed English text the engine shows; raisers may give their own.

#include "EVarnello.h"
#include "StreamExceptions.h"

ORIVANT_DECLARE_EXCEPTION(ExInvalidObject, EVarnello, "Invalid Object");
ORIVANT_DECLARE_EXCEPTION(ExInvalidPDFFile, EVarnello, "Invalid PDF Document");
ORIVANT_DECLARE_EXCEPTION(ExStartXrefNotFound, EVarnello, "startxref not found");
ORIVANT_DECLARE_EXCEPTION(ExImproperCrossRefTableOrStream, EVarnello,
                          "Improper Cross reference Table or Stream");
ORIVANT_DECLARE_EXCEPTION(ExFileNotFound, EVarnello, "File Not Found");
ORIVANT_DECLARE_EXCEPTION(ExFileOpenError, EVarnello, "File Open error");
ORIVANT_DECLARE_EXCEPTION(ExInvalidPassword, EVarnello, "Invalid password");
// An encryption the engine cannot decrypt (another security handler, a
// revision or crypt filter method it lacks); the reason follows.
ORIVANT_DECLARE_EXCEPTION(ExUnsupportedEncryption, EVarnello, "Encrypted PDF: unsupported encryption");
ORIVANT_DECLARE_EXCEPTION(ExPasswordRequired, EVarnello,
                          "Encrypted PDF: Password required for loading");
ORIVANT_DECLARE_EXCEPTION(ExBadRootObj, EVarnello, "Catalog not found");
ORIVANT_DECLARE_EXCEPTION(ExNoPageTreeObj, EVarnello, "No Page Entry in Catalog");
ORIVANT_DECLARE_EXCEPTION(ExInvalidFileName, EVarnello, "Invalid file name");
ORIVANT_DECLARE_EXCEPTION(ExFileCreateError, EVarnello, "File create error: ");
ORIVANT_DECLARE_EXCEPTION(ExBadPage, EVarnello, "Bad Page");
// A write to the output of a save failed; the system's message follows.
ORIVANT_DECLARE_EXCEPTION(ExFileWriteError, EVarnello, "File write error: ");
// Signing failed (certificate, key, room for the signature); the reason follows.
ORIVANT_DECLARE_EXCEPTION(ExSignError, EVarnello, "Signing error: ");
ORIVANT_DECLARE_EXCEPTION(ExOutOfMemory, EVarnello, "Out of memory");
