#include "qzWidgetManager.h"

#include "qzPDFClasses.h"
#include "qzPageElementWidget.h"

TqzWidgetManager& WidgetManager() {
    static TqzWidgetManager manager;
    return manager;
}

void RegisterViewerWidgetClasses() {
    static const bool registered = [] {
        RegisterImageWidgetClass<TqzImageElement>();
        return true;
    }();
    (void)registered;
}

std::unique_ptr<TqzPDFViewerWidget> TqzWidgetManager::CreateFormWidget(TqzPageSurface* AOwner,
                                                                       TqzPDFViewer* AViewer,
                                                                       TqzPDFFormField* AFormField) const {
    if (!AFormField) return nullptr;
    const TqzWidgetClass* cls = getFormWidgetClass(*AFormField);
    if (!cls || !*cls) return nullptr;
    std::unique_ptr<TqzPDFViewerWidget> widget = cls->Create(AFormField, AOwner, AViewer);
    if (!widget) return nullptr;
    widget->SetPageElement(AFormField);
    if (FormFieldRect) widget->SetRect(FormFieldRect(*AFormField));
    return widget;
}

std::unique_ptr<TqzPDFViewerWidget> TqzWidgetManager::CreateAnnotWidget(TqzPageSurface* AOwner,
                                                                        TqzPDFViewer* AViewer,
                                                                        TqzPDFAnnotation* AAnnotation) const {
    if (!AAnnotation) return nullptr;
    const TqzWidgetClass* cls = getAnnotWidgetClass(*AAnnotation);
    if (!cls || !*cls) return nullptr;
    std::unique_ptr<TqzPDFViewerWidget> widget = cls->Create(AAnnotation, AOwner, AViewer);
    if (!widget) return nullptr;
    if (AnnotRect) widget->SetRect(AnnotRect(*AAnnotation));
    return widget;
}

std::unique_ptr<TqzPDFViewerWidget> TqzWidgetManager::CreateContentWidget(TqzPageSurface* AOwner,
                                                                          TqzPDFViewer* AViewer,
                                                                          TqzPDFPageElement* APageElement) const {
    if (!APageElement) return nullptr;
    const TqzWidgetClass* cls = nullptr;
    switch (APageElement->GetElementType()) {
    case TqzPDFElementType::etText: cls = &TextWidget; break;
    case TqzPDFElementType::etImage: cls = &ImageWidget; break;
    default: break;
    }
    if (!cls || !*cls) return nullptr;
    std::unique_ptr<TqzPDFViewerWidget> widget = cls->Create(APageElement, AOwner, AViewer);
    if (widget) widget->SetPageElement(APageElement);
    return widget;
}
