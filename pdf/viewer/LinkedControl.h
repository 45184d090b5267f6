#pragma once
// What a document component tells the controls linked to it (the viewer and
// anything else that registers): a document was loaded, it is closed or
// going away, or page content changed. The codes keep their old message
// numbers, so logs and tests read the same.

#include <cstdint>

class TqzCustomPDFDocument;

enum class TqzLinkedNotice : uint32_t {
    DocumentLoaded = 0xBF32,
    DocumentClosed = 0xBF33,
    PageContentChanged = 0xBF35,
};

class LinkedControl {
public:
    virtual ~LinkedControl() = default;
    // Delivered synchronously by the component; a control may unlink itself
    // (or another one) from inside.
    virtual void Perform(TqzLinkedNotice ANotice, TqzCustomPDFDocument& ASender) = 0;
    // Asked before anything reads field values or drops the document (a
    // save, reset or load, a flattening, an export, a print): input the
    // control still holds (text typed into a field's editor that is open)
    // goes to the document now, so nothing reads or drops the document
    // without it. Delivered like the notices.
    virtual void HandOverInput(TqzCustomPDFDocument& /*ASender*/) {}
    // Field values were set by other means than the control: what it shows
    // of them is refreshed (input the user changed in a field that was not
    // set stays). Delivered like the notices; calls no handler.
    virtual void FieldValuesChanged(TqzCustomPDFDocument& /*ASender*/) {}
};
