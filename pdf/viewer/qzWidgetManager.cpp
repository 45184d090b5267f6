/*
 * Makes the widgets for form fields, annotations and page elements, and registers the classes the
 * viewer brings. Fields and annotations share one template that asks their family's registry for a
 * class; page elements are matched by kind to one of two class slots. An element without a class
 * gets null, so registration has to come before the widgets are made.
 */
#include "qzWidgetManager.h"

#include "qzAnnotWidget.h"
#include "qzPDFClasses.h"
#include "qzFormWidget.h"
#include "qzPageElementWidget.h"

TqzWidgetManager& WidgetManager() {
    // Built on the first call, so code registering during static initialisation already finds a
    // complete manager.
    static TqzWidgetManager manager;
    return manager;
}

void RegisterViewerWidgetClasses() {
    // The initialiser runs once. Repeating it would put back ImageWidget over a class set since.
    static const bool registered = [] {
        RegisterImageWidgetClass<TqzImageElement>();
        RegisterFormWidgetClasses();
        return true;
    }();
    (void)registered;
    // Outside the static, so this runs on every call.
    RegisterAnnotWidgetClasses();
}

namespace {
// A widget of the family's registered class for the element, first placed
// on the element's rectangle when the family tells it.
template <class TBase>
std::unique_ptr<TqzPDFViewerWidget> CreateFamilyWidget(const TqzWidgetRegistry<TBase>& AClasses,
                                                       const std::function<TqzRect(const TBase&)>& ARect,
                                                       TqzPageSurface* AOwner, TqzPDFViewer* AViewer,
                                                       TBase* AElement) {
    if (!AElement) return nullptr;
    // Points into the registry's vector, so it holds only until the next change to that registry.
    const TqzWidgetClass* cls = AClasses.WidgetClassFor(*AElement);
    // A registered class without a Create function counts as no class.
    if (!cls || !*cls) return nullptr;
    std::unique_ptr<TqzPDFViewerWidget> widget = cls->Create(AElement, AOwner, AViewer);
    if (!widget) return nullptr;
    // Set here as well, so the widget knows its element whatever its constructor did with the
    // argument.
    widget->SetPageElement(AElement);
    if (ARect) widget->SetRect(ARect(*AElement));
    return widget;
}
}  // namespace

std::unique_ptr<TqzPDFViewerWidget> TqzWidgetManager::CreateFormWidget(TqzPageSurface* AOwner,
                                                                       TqzPDFViewer* AViewer,
                                                                       TqzPDFFormField* AFormField) const {
    return CreateFamilyWidget(FForms, FormFieldRect, AOwner, AViewer, AFormField);
}

std::unique_ptr<TqzPDFViewerWidget> TqzWidgetManager::CreateAnnotWidget(TqzPageSurface* AOwner,
                                                                        TqzPDFViewer* AViewer,
                                                                        TqzPDFAnnotation* AAnnotation) const {
    return CreateFamilyWidget(FAnnots, AnnotRect, AOwner, AViewer, AAnnotation);
}

// Goes by the element's reported kind instead of a registry, and sets no rectangle, unlike the
// other two.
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
    // Covers both other kinds of element and a slot that was left unset.
    if (!cls || !*cls) return nullptr;
    std::unique_ptr<TqzPDFViewerWidget> widget = cls->Create(APageElement, AOwner, AViewer);
    if (widget) widget->SetPageElement(APageElement);
    return widget;
}
