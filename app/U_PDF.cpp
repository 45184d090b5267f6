/*
 * Shows a PDF in a window of its own, with a tool bar, a page viewer and a status line built in
 * code. aFileName and aPassWord have to be set before Show, which loads the file; the first show
 * event then sets the starting zoom, page and rotation through FormShow. Buttons, menu, timer and
 * edits change the viewer, and the viewer reports back through OnPageChange and OnZoomChange, from
 * which ViewerChanged refreshes the bar. FZoomEditing keeps that report from overwriting the zoom
 * text while the edit itself is the source of the change.
 */
#include "U_PDF.h"

#include "MessageBox.h"
#include "U_Main.h"
#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFViewer.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>

namespace orivant::app {

namespace {

// A zoom text as a number. "." is the decimal point whatever the locale;
// a text that is no number (a lone "." for instance) gives nothing.
std::optional<double> ZoomValue(const QString& AText) {
    bool ok = false;
    const double v = QLocale::c().toDouble(AText, &ok);
    // The finite test is needed because the conversion also accepts texts such as "inf". An empty
    // text fails the conversion and gives nothing too.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "#.##": at most two decimals, no trailing zeros, no leading zero below 1.
QString FormatZoom(double AZoom) {
    QString s = QLocale::c().toString(AZoom, 'f', 2);
    // The test for "." protects whole numbers: "100.00" shrinks to "100." and then "100", where
    // the loop must end before it eats real zeros. "62.50" becomes "62.5".
    while (s.contains('.') && (s.endsWith('0') || s.endsWith('.'))) {
        const bool dot = s.endsWith('.');
        s.chop(1);
        if (dot) break;
    }
    // "0.50" was cut to "0.5" above and becomes ".5" here, which ZoomValue can read back. A zoom
    // that rounds to zero ends as an empty text.
    if (s.startsWith(QStringLiteral("0."))) s.remove(0, 1);
    if (s == QStringLiteral("0")) s.clear();
    return s;
}

// Ties go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. A value
// that is not finite gives 0, because casting it to an integer would be undefined.
int64_t RoundHalfEven(double V) { return std::isfinite(V) ? static_cast<int64_t>(std::nearbyint(V)) : 0; }

}  // namespace

// Wraps the handlers that Qt and the viewer call, since an exception must not travel through Qt's
// event loop. Exceptions not derived from std::exception still pass through.
template <class F> void TF_PDf::Guarded(F&& AHandler) {
    try {
        AHandler();
    } catch (const std::exception&) {
        // The action is dropped; the window goes on as it was.
    }
}

// The hint doubles as the key by which Button finds the control, so changing a hint changes that
// lookup as well. Having no focus policy, a click leaves the focus in the zoom edit and does not
// set off edZoomExit.
QToolButton* TF_PDf::AddButton(const QString& AHint, void (TF_PDf::*AHandler)()) {
    auto* button = new QToolButton(this);
    button->setToolTip(AHint);
    button->setAccessibleName(AHint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QToolButton::clicked, this, [this, AHandler] { Guarded([&] { (this->*AHandler)(); }); });
    return button;
}

TF_PDf::TF_PDf(QObject* AOwner) : FOwner(AOwner), PDFDoc(std::make_unique<TqzPDFDocument>()) {
    setObjectName(QStringLiteral("F_PDf"));
    setWindowTitle(QStringLiteral("PDF Viwer"));
    setLayoutDirection(Qt::LeftToRight);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(960, 472);
    setWindowState(Qt::WindowMaximized);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(36);
    auto* tools = new QHBoxLayout(bar);
    tools->setContentsMargins(10, 2, 0, 2);

    BtnActualSize = AddButton(QStringLiteral("Actual size"), &TF_PDf::BtnActualSizeClick);
    btnFitWidth = AddButton(QStringLiteral("Fit Width"), &TF_PDf::btnFitWidthClick);
    BtnFitPage = AddButton(QStringLiteral("Fit page"), &TF_PDf::BtnFitPageClick);
    BtnActualSize->setText(QStringLiteral("1:1"));
    btnFitWidth->setText(QStringLiteral("\u2194"));
    BtnFitPage->setText(QStringLiteral("\u25a1"));
    for (QToolButton* b : {BtnActualSize, btnFitWidth, BtnFitPage}) {
        b->setCheckable(true);
        // Auto-exclusion works among buttons with the same parent, which addWidget makes the bar.
        // Checking one of the three unchecks the others, so UpdateButton has no need to clear
        // anything.
        b->setAutoExclusive(true);
        tools->addWidget(b);
    }
    BtnActualSize->setChecked(true);
    tools->addSpacing(20);
    QToolButton* first = AddButton(QStringLiteral("First page"), &TF_PDf::BtnFirstPageClick);
    QToolButton* prior = AddButton(QStringLiteral("Prior page"), &TF_PDf::BtnPriorPageClick);
    first->setText(QStringLiteral("|\u25c0"));
    prior->setText(QStringLiteral("\u25c0"));
    tools->addWidget(first);
    tools->addWidget(prior);
    tools->addWidget(new QLabel(QStringLiteral("Go To Page"), bar));
    EdtGotoPage = new QLineEdit(bar);
    EdtGotoPage->setFixedWidth(60);
    EdtGotoPage->setFrame(false);
    tools->addWidget(EdtGotoPage);
    QToolButton* next = AddButton(QStringLiteral("Next page"), &TF_PDf::BtnNextPageClick);
    QToolButton* last = AddButton(QStringLiteral("Last page"), &TF_PDf::BtnLastPageClick);
    next->setText(QStringLiteral("\u25b6"));
    last->setText(QStringLiteral("\u25b6|"));
    tools->addWidget(next);
    tools->addWidget(last);
    tools->addSpacing(20);
    // Despite its name this is the minus button: its handler lowers the zoom, and the plus button
    // further on is bound to BtnZoomOutClick.
    BtnZoomIn = AddButton(QStringLiteral("Zoom Out"), &TF_PDf::BtnZoomInClick);
    BtnZoomIn->setText(QStringLiteral("\u2212"));
    tools->addWidget(BtnZoomIn);
    edZoom = new QLineEdit(bar);
    edZoom->setFixedWidth(60);
    edZoom->setFrame(false);
    tools->addWidget(edZoom);
    QToolButton* zoomUp = AddButton(QStringLiteral("Zoom In"), &TF_PDf::BtnZoomOutClick);
    zoomUp->setText(QStringLiteral("+"));
    tools->addWidget(zoomUp);
    tools->addSpacing(10);
    BtnClkRotate = AddButton(QStringLiteral("Rotate Clockwise"), &TF_PDf::BtnClkRotateClick);
    tools->addWidget(BtnClkRotate);
    QToolButton* reset = AddButton(QStringLiteral("Reset Rotation"), &TF_PDf::BtnResetRotateClick);
    reset->setText(QStringLiteral("\u21ba"));
    tools->addWidget(reset);
    tools->addStretch(1);
    // Must come after BtnClkRotate is created, because it writes that button's text.
    SetRotateGlyph(0);
    layout->addWidget(bar);

    qzPDFViewer1 = new TqzPDFViewer(this);
    // The viewer gets a plain pointer while PDFDoc keeps the ownership, hence the unlinking in the
    // destructor.
    qzPDFViewer1->SetPDFDocument(PDFDoc.get());
    qzPDFViewer1->SetCaching(true);
    qzPDFViewer1->SetHighlightFormFields(false);
    // The search hit in grey (clGray).
    qzPDFViewer1->SetSearchHighlightColor(QColor(0x80, 0x80, 0x80));
    // Merges into this document carry no outlines over.
    PDFDoc->MergeOptions = TqzMergeOptions{};
    layout->addWidget(qzPDFViewer1, 1);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->addWidget(new QLabel(status), 0);
    FStatusPage = new QLabel(status);
    status->addWidget(FStatusPage, 1);
    layout->addWidget(status);

    PopupMenu1 = new QMenu(this);
    // These actions do not refresh the bar themselves; they rely on the viewer's OnZoomChange to
    // reach ViewerChanged.
    auto addZoom = [this](const QString& text, double zoom) {
        PopupMenu1->addAction(text, this, [this, zoom] { Guarded([&] { qzPDFViewer1->SetZoom(zoom); }); });
    };
    addZoom(QStringLiteral("Normal Zoom"), 100);
    PopupMenu1->addSeparator();
    for (int z : {10, 25, 50, 100, 150, 200, 250, 300}) addZoom(QString::number(z) + QStringLiteral(" %"), z);
    qzPDFViewer1->SetPopupMenu(PopupMenu1);
    qzPDFViewer1->OnPageChange = [this](TqzPDFViewer&, int32_t) { Guarded([&] { ViewerChanged(); }); };
    qzPDFViewer1->OnZoomChange = [this](TqzPDFViewer&, double) { Guarded([&] { ViewerChanged(); }); };

    Timer1 = new QTimer(this);
    // Half a second from the first key to the jump. The timer repeats by nature, and Timer1Timer
    // stops it so that one arming gives one jump.
    Timer1->setInterval(500);
    QObject::connect(Timer1, &QTimer::timeout, this, [this] { Guarded([&] { Timer1Timer(); }); });

    // textChanged also fires when code sets the text, not just on typing. ViewerChanged blocks the
    // signal for that reason, while UpdateStatusBar lets it through.
    QObject::connect(edZoom, &QLineEdit::textChanged, this, [this] { Guarded([&] { edZoomChange(); }); });
    edZoom->installEventFilter(this);
    EdtGotoPage->installEventFilter(this);

    // aPassWord is read at the moment of the question, so the value current at load time counts.
    // Tries 0 answers and continues; Tries 1 stops the asking.
    PDFDoc->OnPassword = [this](TqzCustomPDFDocument&, std::u16string& Password, bool& Continue, int32_t Tries) {
        Password = aPassWord;
        // The same answer once: a refused password leaves the file unloaded.
        Continue = Tries == 0;
    };
    CreateDefaultPDFCacheManager();
}

TF_PDf::~TF_PDf() {
    // The callbacks go first, so that unlinking the document cannot call back into a window being
    // torn down.
    qzPDFViewer1->OnPageChange = nullptr;
    qzPDFViewer1->OnZoomChange = nullptr;
    // The viewer unlinks from the document before the document goes.
    qzPDFViewer1->SetPDFDocument(nullptr);
}

// Loads when the name has changed or the last load failed, so a failed file is tried again on the
// next call. On failure the window stays unshown and the result is false, after LoadDocument has
// told the user.
bool TF_PDf::Show() {
    if ((FLoadedFile != aFileName || !PDFDoc->GetIsLoaded()) && !LoadDocument()) return false;
    show();
    return true;
}

bool TF_PDf::LoadDocument() {
    // Recorded before the attempt, even if it fails. FormShow compares this name and so does not
    // load, or report, the same failure a second time.
    FLoadedFile = aFileName;
    FLoadError.clear();
    try {
        PDFDoc->LoadFromFile(std::filesystem::path(aFileName), aPassWord);
    } catch (const std::exception& e) {
        FLoadError = QString::fromLocal8Bit(e.what());
    }
    // The document's own state decides, not the exception: if it counts as loaded, a caught
    // message is dropped.
    if (PDFDoc->GetIsLoaded()) {
        FLoadError.clear();
        return true;
    }
    // Without an exception the document asked for a password and had none
    // that opened it.
    if (FLoadError.isEmpty()) FLoadError = QStringLiteral("it needs a password that was not given or not accepted");
    const QString name = QString::fromStdString(std::filesystem::path(aFileName).filename().string());
    // Both values go into one arg call, which fills the places in a single pass. Chained calls
    // would put the error text into a file name that contains "%2".
    platform::ShowMessageBox(
        QStringLiteral("The course file \"%1\" could not be opened: %2.").arg(name, FLoadError).toStdString(),
        "PDF Viwer", platform::MessageBoxIcon::Error);
    return false;
}

QString TF_PDf::DocumentText() const {
    std::error_code ec;
    // The error_code overload keeps the file test from throwing; a file that is gone or unreadable
    // gives an empty text.
    if (FLoadedFile.empty() || !std::filesystem::is_regular_file(FLoadedFile, ec)) return {};
    return QString::fromStdString(std::filesystem::path(FLoadedFile).filename().string());
}

QString TF_PDf::StatusText() const { return FStatusPage->text(); }

// Searches the children at any depth, since the buttons sit on the bar and not directly on the
// window. An unknown hint gives null.
QToolButton* TF_PDf::Button(const QString& AHint) const {
    for (QToolButton* b : findChildren<QToolButton*>())
        if (b->toolTip() == AHint) return b;
    return nullptr;
}

void TF_PDf::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing the window again with the same file keeps the reader's page, zoom and rotation.
    if (FShown && FLoadedFile == aFileName) return;
    FShown = true;
    Guarded([&] { FormShow(); });
}

void TF_PDf::FormShow() {
    // Shown without Show (which loads first): the load happens here.
    if (FLoadedFile != aFileName && !LoadDocument()) return;
    if (!PDFDoc->GetIsLoaded()) return;
    qzPDFViewer1->SetZoom(100);
    // Page numbers start at 1 here: the status line prints this index as it is.
    qzPDFViewer1->SetCurrentPageIndex(1);
    qzPDFViewer1->SetActive(false);
    qzPDFViewer1->SetRotationAngle(TqzRotationAngle::ra0);
    qzPDFViewer1->SetActive(true);
    // The page text and the zoom show from the first paint on; a reader
    // should not meet an empty zoom field.
    UpdateStatusBar();
    // The keys act on the pages, not on the go-to-page field.
    qzPDFViewer1->setFocus(Qt::OtherFocusReason);
}

void TF_PDf::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // While the main window waits hidden behind this one, closing it ends
    // the program. Once the main window is back (a video course came in
    // meanwhile), the program goes on with it.
    if (F_MainPlayer && F_MainPlayer->isHidden()) F_MainPlayer->Close();
}

void TF_PDf::UpdateStatusBar() {
    FStatusPage->setText(QStringLiteral("Page %1 of %2")
                             .arg(qzPDFViewer1->GetCurrentPageIndex())
                             .arg(PDFDoc->GetIsLoaded() ? PDFDoc->PageCount() : 0));
    // Not blocked on purpose of display alone: a changed text runs edZoomChange, which hands the
    // rounded value to the viewer. A zoom of 63.456 is written as "63.46" and set as 63.46.
    edZoom->setText(FormatZoom(qzPDFViewer1->GetZoom()));
    const std::optional<double> z = ZoomValue(edZoom->text());
    // The minus button goes grey at 1. The test reads the rounded text, so 1.004 counts as 1, and
    // a text without a number leaves the button enabled.
    BtnZoomIn->setEnabled(!z || *z != 1);
}

void TF_PDf::ViewerChanged() {
    // The viewer may report a change before a document is loaded, when there is no page count to
    // show.
    if (!PDFDoc->GetIsLoaded()) return;
    FStatusPage->setText(
        QStringLiteral("Page %1 of %2").arg(qzPDFViewer1->GetCurrentPageIndex()).arg(PDFDoc->PageCount()));
    // During typing the text belongs to the user. Rewriting it would turn a half-typed "1." into
    // "1" and the decimals could not be entered.
    if (!FZoomEditing) {
        // Only the text follows: read back, it would make the viewer's
        // zoom type custom, and a fitted view would stop refitting.
        const QSignalBlocker quiet(edZoom);
        edZoom->setText(FormatZoom(qzPDFViewer1->GetZoom()));
        const std::optional<double> z = ZoomValue(edZoom->text());
        BtnZoomIn->setEnabled(!z || *z != 1);
    }
    UpdateButton();
}

// Compares whole percents, so a zoom of 87.4 matches a fit-width value of 87.3. If several
// standard values agree, the last in the list wins through the auto-exclusion; if none does, the
// checked button stays.
void TF_PDf::UpdateButton() {
    const int64_t zoom = RoundHalfEven(qzPDFViewer1->GetZoom());
    const std::pair<TqzStdZoomType, QToolButton*> types[] = {{TqzStdZoomType::sztActualSize, BtnActualSize},
                                                             {TqzStdZoomType::sztFitPage, BtnFitPage},
                                                             {TqzStdZoomType::sztFitWidth, btnFitWidth}};
    for (const auto& [type, button] : types)
        if (RoundHalfEven(qzPDFViewer1->GetStandardZoomValue(type)) == zoom) button->setChecked(true);
}

// The four page buttons share this pattern: move first, then refresh, because both refresh calls
// read the new state from the viewer.
void TF_PDf::BtnFirstPageClick() {
    qzPDFViewer1->First();
    UpdateButton();
    UpdateStatusBar();
}

void TF_PDf::BtnPriorPageClick() {
    qzPDFViewer1->Prior();
    UpdateButton();
    UpdateStatusBar();
}

void TF_PDf::BtnNextPageClick() {
    qzPDFViewer1->Next();
    UpdateButton();
    UpdateStatusBar();
}

void TF_PDf::BtnLastPageClick() {
    qzPDFViewer1->Last();
    UpdateButton();
    UpdateStatusBar();
}

// The three size buttons ask the viewer for the value of the standard size and set it as a number.
// The click has already checked the button, so UpdateButton is not called.
void TF_PDf::BtnActualSizeClick() {
    qzPDFViewer1->SetZoom(qzPDFViewer1->GetStandardZoomValue(TqzStdZoomType::sztActualSize));
    UpdateStatusBar();
}

void TF_PDf::BtnFitPageClick() {
    qzPDFViewer1->SetZoom(qzPDFViewer1->GetStandardZoomValue(TqzStdZoomType::sztFitPage));
    UpdateStatusBar();
}

void TF_PDf::btnFitWidthClick() {
    qzPDFViewer1->SetZoom(qzPDFViewer1->GetStandardZoomValue(TqzStdZoomType::sztFitWidth));
    UpdateStatusBar();
}

void TF_PDf::BtnZoomInClick() {
    if (edZoom->text().isEmpty()) {
        qzPDFViewer1->SetZoom(1);
    } else {
        const double z = qzPDFViewer1->GetZoom();
        const double a = std::floor(z / 25);
        // Goes to the next lower multiple of 25. At 110, a is 4 and 110 differs from 100, so the
        // zoom becomes 100; at 100 the two are equal and it becomes 75.
        qzPDFViewer1->SetZoom(z == a * 25 ? (a - 1) * 25 : a * 25);
    }
    UpdateStatusBar();
}

void TF_PDf::BtnZoomOutClick() {
    if (edZoom->text().isEmpty()) {
        qzPDFViewer1->SetZoom(25);
    } else {
        const std::optional<double> v = ZoomValue(edZoom->text());
        if (!v) return;  // no number: the zoom stays
        // Goes to the next higher multiple of 25, starting from the text and not from the viewer:
        // 110 and 100 both give 125.
        qzPDFViewer1->SetZoom((std::floor(*v / 25) + 1) * 25);
    }
    UpdateStatusBar();
}

void TF_PDf::edZoomChange() {
    // Set before SetZoom, which can lead back into ViewerChanged. The rollback restores the flag
    // on the early return and on an exception as well.
    const QScopedValueRollback editing(FZoomEditing, true);
    if (edZoom->text().isEmpty()) {
        qzPDFViewer1->SetZoom(1);
    } else {
        const std::optional<double> v = ZoomValue(edZoom->text());
        if (!v) return;  // a lone "." keeps the zoom
        qzPDFViewer1->SetZoom(*v);
    }
    UpdateButton();
}

// Sends the typed value once more when the edit loses the focus. Unlike edZoomChange, an empty
// text leaves the zoom alone here.
void TF_PDf::edZoomExit() {
    const QScopedValueRollback editing(FZoomEditing, true);
    if (edZoom->text().isEmpty()) return;
    if (const std::optional<double> v = ZoomValue(edZoom->text())) qzPDFViewer1->SetZoom(*v);
}

void TF_PDf::Timer1Timer() {
    bool ok = false;
    int page = EdtGotoPage->text().toInt(&ok);
    // An empty field, or a number too large for an int, goes to page 1.
    if (!ok) page = 1;
    // Stopped before the jump, so an exception from GoToPage cannot leave the timer repeating it.
    Timer1->stop();
    qzPDFViewer1->GoToPage(page, 0, 0);
    UpdateButton();
    UpdateStatusBar();
}

void TF_PDf::SetRotateGlyph(int AIndex) {
    FRotateGlyph = AIndex;
    static const char* const kGlyphs[] = {"\u21bb 0", "\u21bb 90", "\u21bb 180", "\u21bb 270"};
    // The mask keeps the index within the four texts: 4 would wrap to 0.
    BtnClkRotate->setText(QString::fromUtf8(kGlyphs[AIndex & 3]));
}

void TF_PDf::BtnClkRotateClick() {
    using R = TqzRotationAngle;
    // Starts from the viewer's angle, not from FRotateGlyph, so the turn follows what is on
    // screen. Four clicks lead back to ra0.
    R next = qzPDFViewer1->GetRotationAngle();
    switch (next) {
    case R::ra0: next = R::raCW90; break;
    case R::raCW90: next = R::raCW180; break;
    case R::raCW180: next = R::raCW270; break;
    case R::raCW270: next = R::ra0; break;
    default: break;  // this window never turns the other way
    }
    qzPDFViewer1->SetRotationAngle(next);
    switch (next) {
    case R::ra0: SetRotateGlyph(0); break;
    case R::raCW90: SetRotateGlyph(1); break;
    case R::raCW180: SetRotateGlyph(2); break;
    case R::raCW270: SetRotateGlyph(3); break;
    default: break;
    }
}

void TF_PDf::BtnResetRotateClick() {
    qzPDFViewer1->SetRotationAngle(TqzRotationAngle::ra0);
    SetRotateGlyph(0);
}

bool TF_PDf::eventFilter(QObject* watched, QEvent* event) {
    // The event is watched, not consumed: it goes on to the base filter below, and the edit still
    // handles its loss of focus.
    if (watched == edZoom && event->type() == QEvent::FocusOut) Guarded([&] { edZoomExit(); });
    if (event->type() != QEvent::KeyPress || (watched != edZoom && watched != EdtGotoPage))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool back = key->key() == Qt::Key_Backspace;
    const QString text = key->text();
    // Keys without a character (arrows, Delete, ...) are the edit's own.
    if (!enter && !back && (text.isEmpty() || !text.at(0).isPrint())) return QWidget::eventFilter(watched, event);
    // Compares with ASCII digits, so digits of other scripts are refused in both edits.
    const bool digit = text.size() == 1 && text.at(0) >= '0' && text.at(0) <= '9';
    bool pass = enter || back || digit;
    if (watched == edZoom) {
        pass = pass || text == QStringLiteral(".");
    } else if (!Timer1->isActive()) {
        // Every key arms the jump; a running timer is not restarted.
        Timer1->start();
    }
    // True swallows the key. A letter or a space is refused in both edits, and "." passes in the
    // zoom edit alone.
    return !pass;
}

}  // namespace orivant::app
