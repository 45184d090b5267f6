// The widget manager's class pairs (look-ups by instance, re-registration,
// removal), the making of content widgets, and how a widget's rectangle
// becomes its geometry. Element classes here are stand-ins of a family
// with a polymorphic base, as the field and annotation wrappers are.

#include "qzPDFClasses.h"
#include "qzPageElementWidget.h"
#include "qzWidgetManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Field {
    virtual ~Field() = default;
};
struct TextField : Field {};
struct PasswordField : TextField {};  // a descendant of the text field
struct CheckBox : Field {};
struct Signature : Field {};
struct NewTextField : Field {};

struct Widget : TqzPDFViewerWidget {
    using TqzPDFViewerWidget::TqzPDFViewerWidget;
};
struct Edit : Widget {
    using Widget::Widget;
};
struct Box : Widget {
    using Widget::Widget;
};
struct OtherEdit : Widget {
    using Widget::Widget;
};

using Registry = TqzWidgetRegistry<Field>;

template <class TW, class TF>
void Register(Registry& r) {
    r.Register(WidgetClassOf<TW>(), ElementClassOf<TF, Field>());
}

std::type_index WidgetTypeFor(const Registry& r, const Field& f) {
    const TqzWidgetClass* c = r.WidgetClassFor(f);
    return c ? c->Type : std::type_index(typeid(void));
}

TEST(WidgetManagerTest, LookUpsTakeTheLastPairCoveringTheElement) {
    Registry r;
    Register<Edit, TextField>(r);
    Register<Box, CheckBox>(r);
    // A descendant of a registered class gets its widget; a class without
    // a pair (signatures) gets none.
    EXPECT_EQ(WidgetTypeFor(r, PasswordField()), typeid(Edit));
    EXPECT_EQ(WidgetTypeFor(r, TextField()), typeid(Edit));
    EXPECT_EQ(WidgetTypeFor(r, CheckBox()), typeid(Box));
    EXPECT_EQ(r.WidgetClassFor(Signature()), nullptr);
    // The same widget for a new field class: a second pair, and the reverse
    // look-up answers the newer field class.
    Register<Edit, NewTextField>(r);
    EXPECT_EQ(r.Count(), 3u);
    EXPECT_EQ(r.ElementClassFor(Edit(std::monostate(), nullptr, nullptr)), typeid(NewTextField));
    EXPECT_EQ(WidgetTypeFor(r, TextField()), typeid(Edit));
    EXPECT_EQ(WidgetTypeFor(r, NewTextField()), typeid(Edit));
    // A new widget for a registered field class replaces its widget in place.
    Register<OtherEdit, TextField>(r);
    EXPECT_EQ(r.Count(), 3u);
    EXPECT_EQ(r.LookupWidget(typeid(OtherEdit)), 0);
    EXPECT_EQ(WidgetTypeFor(r, PasswordField()), typeid(OtherEdit));
    EXPECT_FALSE(r.ElementClassFor(Box(std::monostate(), nullptr, nullptr)) == typeid(TextField));
}

TEST(WidgetManagerTest, UnregisteringRemovesBothHalvesOfThePair) {
    Registry r;
    Register<Edit, TextField>(r);
    Register<Box, CheckBox>(r);
    r.UnRegister(typeid(Edit));
    EXPECT_EQ(r.LookupWidget(typeid(Edit)), -1);
    EXPECT_EQ(r.LookupElement(typeid(TextField)), -1);
    EXPECT_EQ(r.LookupElement(typeid(CheckBox)), 0);
    EXPECT_EQ(r.WidgetClassFor(TextField()), nullptr);
    // Unknown classes change nothing.
    r.UnRegister(typeid(OtherEdit));
    EXPECT_EQ(r.Count(), 1u);
    // A widget no pair covers has no field class.
    EXPECT_FALSE(r.ElementClassFor(Edit(std::monostate(), nullptr, nullptr)).has_value());
}

TEST(WidgetManagerTest, ContentWidgetsOnlyForImages) {
    RegisterViewerWidgetClasses();
    TqzWidgetManager& m = WidgetManager();
    TqzPDFTextElement text;
    TqzPDFImageElement image;
    EXPECT_EQ(m.CreateContentWidget(nullptr, nullptr, &text), nullptr);
    EXPECT_EQ(m.CreateContentWidget(nullptr, nullptr, nullptr), nullptr);
    auto w = m.CreateContentWidget(nullptr, nullptr, &image);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(dynamic_cast<TqzImageElement*>(w.get()), nullptr);
    EXPECT_EQ(w->ContentElement(), &image);
    EXPECT_EQ(w->FormField(), nullptr);
    EXPECT_EQ(w->GetWidgetType(), TqzWidgetType::wtNone);
    // Without a viewer the widget stays where it is made.
    w->UpdateWidget();
    EXPECT_EQ(w->geometry(), QRect(0, 0, 0, 0));
    // Fields and annotations without a class get no widget.
    EXPECT_EQ(m.CreateFormWidget(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(m.CreateAnnotWidget(nullptr, nullptr, nullptr), nullptr);
}

TEST(WidgetManagerTest, SetRectOrdersAndRoundsHalvesToEvenAndKeepsTheRectangle) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        TqzRect rect;
        QRect geometry;
    };
    const Case cases[] = {
        {{120.5, 300, 20.5, 250}, QRect(20, 250, 100, 50)},
        {{1.5, 2.5, 4, 7}, QRect(2, 2, 2, 4)},  // halves to even: 1.5 -> 2, 2.5 -> 2, widths 2.5 -> 2, 4.5 -> 4
        {{-30, -10, -10, -40}, QRect(-30, -40, 20, 30)},
        {{5, 5, 5, 5}, QRect(5, 5, 0, 0)},
        {{std::nan(""), 0, 10, 10}, QRect(0, 0, 0, 0)},
        {{0, 0, inf, 10}, QRect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        Widget w(std::monostate(), nullptr, nullptr);
        w.SetRect(c.rect);
        EXPECT_EQ(w.geometry(), c.geometry) << c.rect.Left << " " << c.rect.Top;
        EXPECT_TRUE(std::isnan(c.rect.Left) ? std::isnan(w.GetRect().Left) : w.GetRect().Left == c.rect.Left);
        EXPECT_EQ(w.GetRect().Right, c.rect.Right);
    }
    // Beyond what a window coordinate holds: held, positive and ordered.
    Widget w(std::monostate(), nullptr, nullptr);
    w.SetRect({-1e300, -1e18, 1e300, 1e18});
    EXPECT_LT(w.x(), 0);
    EXPECT_GT(w.width(), 0);
    EXPECT_GT(w.height(), 0);
}

}  // namespace
