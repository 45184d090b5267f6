// The main window's links to the maker's pages: the two link buttons on the
// tool bar, the three link labels of the information panel, and the check
// with the link service one second after start.

#include "QtText.h"
#include "SendJsonDetThread.h"
#include "ShellTexts.h"
#include "U_Main.h"
#include "UrlOpener.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace orivant::app {

namespace {

// A label that answers a click with its handler, drawn like a link.
class TLinkLabel : public QLabel {
public:
    // May stay empty: the release handler tests it before the call, so a label without a handler
    // ignores clicks.
    std::function<void()> OnClick;

    TLinkLabel(std::string_view ACaption, const char* AName, QWidget* AParent)
        : QLabel(fromView(ACaption), AParent) {
        setObjectName(QString::fromLatin1(AName));
        setCursor(Qt::PointingHandCursor);
        setForegroundRole(QPalette::Link);
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
    }

protected:
    // Acts on release, not on press, so dragging off the label before letting go cancels the
    // click. Other mouse buttons do nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
    }
};

}  // namespace

// Panel_Tools and Panel_i must already have box layouts holding Image4 and Btn_Close, since the
// static casts check nothing and the insert positions come from those two widgets.
void TF_MainPlayer::CreateLinkControls() {
    auto* tools = static_cast<QBoxLayout*>(Panel_Tools->layout());
    auto button = [this](const char* name, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(Panel_Tools);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    IMG_FAQ = button("IMG_FAQ", QStyle::SP_DialogHelpButton);
    connect(IMG_FAQ, &QToolButton::clicked, this, [this] { IMG_FAQClick(); });
    Img_OtherProduct = button("Img_OtherProduct", QStyle::SP_DirHomeIcon);
    connect(Img_OtherProduct, &QToolButton::clicked, this, [this] { Img_OtherProductClick(); });
    // The index is read once and used twice, so the later insert pushes the earlier one right.
    // With Image4 at 3, Img_OtherProduct lands on 3 and moves to 4 when IMG_FAQ takes 3, and
    // Image4 ends on 5.
    const int at = tools->indexOf(Image4);
    tools->insertWidget(at, Img_OtherProduct);
    tools->insertWidget(at, IMG_FAQ);

    auto* info = static_cast<QBoxLayout*>(Panel_i->layout());
    auto label = [this](std::string_view caption, const char* name, void (TF_MainPlayer::*handler)()) {
        auto* l = new TLinkLabel(caption, name, Panel_i);
        l->OnClick = [this, handler] { (this->*handler)(); };
        return l;
    };
    LB_About = label(texts::AboutLinkCaption, "LB_About", &TF_MainPlayer::LB_AboutClick);
    LB_Contact = label(texts::ContactLinkCaption, "LB_Contact", &TF_MainPlayer::LB_ContactClick);
    LB_Telegram = label(texts::TelegramLinkCaption, "LB_Telegram", &TF_MainPlayer::LB_TelegramClick);
    // Below "contact us", above the close button.
    const int below = info->indexOf(Btn_Close);
    // Inserted in reverse for the same reason: from the top the panel reads about, contact,
    // Telegram, close button.
    info->insertWidget(below, LB_Telegram);
    info->insertWidget(below, LB_Contact);
    info->insertWidget(below, LB_About);
    // The panel has to be resized after the inserts, or it would keep the size it had without the
    // labels.
    Panel_i->adjustSize();

    // Set up here but not started. It is single-shot, so one start gives one timeout.
    Timer_WebService = new QTimer(this);
    Timer_WebService->setObjectName(QStringLiteral("Timer_WebService"));
    Timer_WebService->setSingleShot(true);
    Timer_WebService->setInterval(1000);
    connect(Timer_WebService, &QTimer::timeout, this, [this] { Timer_WebServiceTimer(); });
}

// The address is read from Links at the click, so a value changed after the controls were built is
// the one opened.
void TF_MainPlayer::IMG_FAQClick() {
    HideVolumeBar();
    platform::OpenWebAddress(Links.FaqLink);
}

void TF_MainPlayer::Img_OtherProductClick() {
    HideVolumeBar();
    platform::OpenWebAddress(Links.OtherProductsLink);
}

void TF_MainPlayer::LB_AboutClick() { platform::OpenWebAddress(Links.AboutUsLink); }
void TF_MainPlayer::LB_ContactClick() { platform::OpenWebAddress(Links.ContactUsLink); }
void TF_MainPlayer::LB_TelegramClick() { platform::OpenWebAddress(Links.TelegramLink); }

void TF_MainPlayer::Timer_WebServiceTimer() {
    Timer_WebService->stop();
    // Once per start.
    if (FLinkCheck) return;
    std::string url = LinkServiceURL();
    // Without an address FLinkCheck stays null, so a later call may still run the check.
    if (url.empty()) return;
    // Kept in a member because the object must outlive this function, and its presence is also
    // what marks the check as done.
    FLinkCheck = std::make_unique<TSendJsonDetThread>(std::move(url), Links, AppFolder / OtherLinkFileName,
                                                      LinkServiceLimits);
    FLinkCheck->Execute();
}

}  // namespace orivant::app
