#pragma once
// Value types and exceptions of the document component: measurement units
// and their conversions, the component's PDF version, page mode and layout
// enumerations, and the errors its operations raise.

#include "qzPDFUtils.h"

#include <stdexcept>
#include <string>

enum class TqzPDFVersion { pvPDF10, pvPDF11, pvPDF12, pvPDF13, pvPDF14, pvPDF15, pvPDF16, pvPDF17 };
enum class TqzPageMode { pmNone, pmUseOutlines, pmUseThumbs, pmFullScreen, pmUseAttachments, pmUseOC };
enum class TqzPageLayout {
    plNone, plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight, plTwoPageLeft, plTwoPageRight
};

class EFileNotFound : public std::runtime_error {
public:
    explicit EFileNotFound(const std::string& AMessage = "File Not Found") : std::runtime_error(AMessage) {}
};
class EFileOpenError : public std::runtime_error {
public:
    explicit EFileOpenError(const std::string& AMessage) : std::runtime_error(AMessage) {}
};
class EInvalidPageError : public EPDFException {
public:
    explicit EInvalidPageError(int APageNo)
        : EPDFException("Invalid page number (" + std::to_string(APageNo) + ")") {}
    // A message of its own ("Invalid page range (...)").
    explicit EInvalidPageError(const std::string& AMessage) : EPDFException(AMessage) {}
};
class EAcroFormError : public EPDFException {
public:
    using EPDFException::EPDFException;
};
class EFieldNotFound : public EAcroFormError {
public:
    using EAcroFormError::EAcroFormError;
};
class EUnsupportedImageError : public EPDFException {
public:
    using EPDFException::EPDFException;
};
// A host's handler reloaded, reset or closed the document while an
// operation was taking it up: the operation refuses rather than save, copy
// or draw another document than the one it was asked for.
class EDocumentChanged : public EPDFException {
public:
    EDocumentChanged() : EPDFException("The document was reloaded or closed while the operation took it up") {}
};

// A length in points in AUnit: pixels at the screen DPI, inches, millimetres
// (2.83464 points each) or twips (0.05 points each).
double PointsToMeasurementUnit(TqzMeasurementUnit AUnit, double X);
// A length in AUnit in points; pixels count 96 to the inch whatever the
// screen, so values a host computed once keep their meaning.
double MeasurementUnitToPoints(TqzMeasurementUnit AUnit, double X);
