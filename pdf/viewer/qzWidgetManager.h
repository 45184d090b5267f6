#pragma once
// The process-wide widget manager: which widget class stands for which
// kind of form field, annotation or page element, and the making of
// widgets for a page surface.
//
// Classes are registered in pairs (widget class, element class). A look-up
// takes the last pair whose element class the element is an instance of
// (the class itself or a descendant), so the latest registration covering
// an element decides. The manager knows the element classes only through
// what their registration hands it: the form-field and annotation wrapper
// classes, and the widgets for them, register from their own units.
//
// Main thread only; the lists are written while the program starts.

#include "qzViewerWidget.h"

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

class TqzExProPDFDocument;

// A widget class: its type, its constructor, and the test whether a widget
// is one of its instances (the class itself or a descendant).
struct TqzWidgetClass {
    using TCreate =
        std::function<std::unique_ptr<TqzPDFViewerWidget>(TqzWidgetElement, TqzPageSurface*, TqzPDFViewer*)>;
    std::type_index Type = typeid(void);
    TCreate Create;
    std::function<bool(const TqzPDFViewerWidget&)> IsInstance;
    explicit operator bool() const { return static_cast<bool>(Create); }
};

template <class TWidget>
TqzWidgetClass WidgetClassOf() {
    static_assert(std::is_base_of_v<TqzPDFViewerWidget, TWidget>);
    return {typeid(TWidget),
            [](TqzWidgetElement AElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer) {
                return std::unique_ptr<TqzPDFViewerWidget>(std::make_unique<TWidget>(AElement, AOwner, AViewer));
            },
            [](const TqzPDFViewerWidget& AWidget) { return dynamic_cast<const TWidget*>(&AWidget) != nullptr; }};
}

// An element class of a family whose common base is TBase (the form-field
// wrappers, the annotation wrappers).
template <class TBase>
struct TqzElementClass {
    std::type_index Type = typeid(void);
    std::function<bool(const TBase&)> IsInstance;
};

template <class TElement, class TBase>
TqzElementClass<TBase> ElementClassOf() {
    return {typeid(TElement), [](const TBase& AElement) { return dynamic_cast<const TElement*>(&AElement) != nullptr; }};
}

// The pairs of one family, as two parallel lists.
template <class TBase>
class TqzWidgetRegistry {
public:
    void Register(TqzWidgetClass AWidget, TqzElementClass<TBase> AElement) {
        const int iW = LookupWidget(AWidget.Type), iF = LookupElement(AElement.Type);
        if (iW == -1 && iF != -1) {
            // The element class gets a new widget.
            FWidgets[static_cast<size_t>(iF)] = std::move(AWidget);
            return;
        }
        FWidgets.push_back(std::move(AWidget));
        FElements.push_back(std::move(AElement));
    }
    void UnRegister(std::type_index AWidget) {
        const int i = LookupWidget(AWidget);
        if (i == -1) return;
        FWidgets.erase(FWidgets.begin() + i);
        FElements.erase(FElements.begin() + i);
    }
    int LookupWidget(std::type_index AType) const { return IndexOf(FWidgets, AType); }
    int LookupElement(std::type_index AType) const { return IndexOf(FElements, AType); }
    // The widget class of the last pair covering AElement; null when none.
    const TqzWidgetClass* WidgetClassFor(const TBase& AElement) const {
        for (size_t i = FElements.size(); i-- > 0;)
            if (FElements[i].IsInstance(AElement)) return &FWidgets[i];
        return nullptr;
    }
    // The element class of the last pair whose widget class AWidget is an
    // instance of.
    std::optional<std::type_index> ElementClassFor(const TqzPDFViewerWidget& AWidget) const {
        for (size_t i = FWidgets.size(); i-- > 0;)
            if (FWidgets[i].IsInstance(AWidget)) return FElements[i].Type;
        return std::nullopt;
    }
    size_t Count() const { return FWidgets.size(); }

private:
    template <class TList>
    static int IndexOf(const TList& AList, std::type_index AType) {
        for (size_t i = 0; i < AList.size(); ++i)
            if (AList[i].Type == AType) return static_cast<int>(i);
        return -1;
    }

    std::vector<TqzWidgetClass> FWidgets;
    std::vector<TqzElementClass<TBase>> FElements;
};

class TqzWidgetManager {
public:
    TqzWidgetRegistry<TqzPDFFormField>& FormWidgets() { return FForms; }
    TqzWidgetRegistry<TqzPDFAnnotation>& AnnotWidgets() { return FAnnots; }

    void RegisterFormWidget(TqzWidgetClass AWidget, TqzElementClass<TqzPDFFormField> AFormFieldClass) {
        FForms.Register(std::move(AWidget), std::move(AFormFieldClass));
    }
    void RegisterAnnotWidget(TqzWidgetClass AWidget, TqzElementClass<TqzPDFAnnotation> AAnnotClass) {
        FAnnots.Register(std::move(AWidget), std::move(AAnnotClass));
    }
    void UnRegisterFormWidget(std::type_index Value) { FForms.UnRegister(Value); }
    void UnRegisterAnnotWidget(std::type_index Value) { FAnnots.UnRegister(Value); }
    int LookupFormWidget(std::type_index Value) const { return FForms.LookupWidget(Value); }
    int LookupFormField(std::type_index Value) const { return FForms.LookupElement(Value); }
    int LookupAnnotWidget(std::type_index Value) const { return FAnnots.LookupWidget(Value); }
    int LookupAnnot(std::type_index Value) const { return FAnnots.LookupElement(Value); }
    const TqzWidgetClass* getFormWidgetClass(const TqzPDFFormField& AFormField) const {
        return FForms.WidgetClassFor(AFormField);
    }
    const TqzWidgetClass* getAnnotWidgetClass(const TqzPDFAnnotation& Annot) const {
        return FAnnots.WidgetClassFor(Annot);
    }
    std::optional<std::type_index> getFormFieldClass(const TqzPDFViewerWidget& AWidget) const {
        return FForms.ElementClassFor(AWidget);
    }

    // The widget classes for text and image page elements (unset: none).
    TqzWidgetClass TextWidget;
    TqzWidgetClass ImageWidget;

    // Where a new form or annotation widget is first placed: the element's
    // rectangle, as the unit that knows the wrapper reads it. Unset: the
    // widget's own UpdateWidget places it.
    std::function<TqzRect(const TqzPDFFormField&)> FormFieldRect;
    std::function<TqzRect(const TqzPDFAnnotation&)> AnnotRect;

    // What a page surface makes widgets for, as the unit that knows the
    // wrappers lists them: the form fields lying on a page that are shown
    // (neither invisible nor hidden), and the annotations of a page. The
    // surface keeps them as long as its widgets. Unset: none.
    using TqzFormFieldList = std::vector<std::shared_ptr<TqzPDFFormField>>;
    using TqzAnnotationList = std::vector<std::shared_ptr<TqzPDFAnnotation>>;
    std::function<TqzFormFieldList(TqzExProPDFDocument&, int32_t APage)> FormFieldsOfPage;
    std::function<TqzAnnotationList(TqzExProPDFDocument&, int32_t APage)> AnnotationsOfPage;

    // Null when no class covers the element. The widget is a child of
    // AOwner and stands for the element.
    std::unique_ptr<TqzPDFViewerWidget> CreateFormWidget(TqzPageSurface* AOwner, TqzPDFViewer* AViewer,
                                                         TqzPDFFormField* AFormField) const;
    std::unique_ptr<TqzPDFViewerWidget> CreateAnnotWidget(TqzPageSurface* AOwner, TqzPDFViewer* AViewer,
                                                          TqzPDFAnnotation* AAnnotation) const;
    // Text elements get TextWidget, images ImageWidget, each when set.
    std::unique_ptr<TqzPDFViewerWidget> CreateContentWidget(TqzPageSurface* AOwner, TqzPDFViewer* AViewer,
                                                            TqzPDFPageElement* APageElement) const;

private:
    TqzWidgetRegistry<TqzPDFFormField> FForms;
    TqzWidgetRegistry<TqzPDFAnnotation> FAnnots;
};

// The one manager of the process, made at the first use.
TqzWidgetManager& WidgetManager();

template <class TWidget, class TFormField>
void RegisterFormWidgetClass() {
    WidgetManager().RegisterFormWidget(WidgetClassOf<TWidget>(), ElementClassOf<TFormField, TqzPDFFormField>());
}
template <class TWidget, class TAnnot>
void RegisterAnnotWidgetClass() {
    WidgetManager().RegisterAnnotWidget(WidgetClassOf<TWidget>(), ElementClassOf<TAnnot, TqzPDFAnnotation>());
}
template <class TWidget>
void RegisterImageWidgetClass() {
    WidgetManager().ImageWidget = WidgetClassOf<TWidget>();
}

// The widget classes the viewer itself brings (the image element); called
// by the page manager, registers once.
void RegisterViewerWidgetClasses();
