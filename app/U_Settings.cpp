/*
 * Builds the settings dialog in code, fills its three lists when it is shown, and on the button
 * writes the choices to the options store and asks the program to end. The constructor only
 * creates empty or provisional lists; a show event runs FormShow, which takes the devices from the
 * player and selects the stored values. Choices are stored as the texts the lists display, so the
 * same texts must be found again at the next show.
 */
#include "U_Settings.h"

#include "AppControl.h"
#include "CoursePlayer.h"
#include "MessageBox.h"
#include "QtText.h"
#include "RegOption.h"
#include "ShellTexts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace orivant::app {

namespace {

// The list is set left to right because it would otherwise inherit the dialog's right-to-left
// direction. Index 0 is provisional until FormShow selects the stored value.
QComboBox* skipList(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setLayoutDirection(Qt::LeftToRight);
    box->addItems(SkipLengthItems());
    box->setCurrentIndex(0);
    return box;
}

// An arrow beside each list, pointing the way its key skips.
QLabel* arrow(QWidget* parent, QStyle::StandardPixmap which) {
    auto* label = new QLabel(parent);
    label->setPixmap(parent->style()->standardIcon(which).pixmap(16, 16));
    return label;
}

}  // namespace

// FormShow looks stored values up by exact text, so rewording an entry orphans values already
// saved. "10" has to stay, being the default for both keys.
QStringList SkipLengthItems() {
    return {"10", "15", "20", "25", "30", "35", "40", "45", "50", "60", "70", "80", "90", "100"};
}

TF_Settings::TF_Settings(TRegOption& AOptions, TCoursePlayer& APlayer, QWidget* AParent)
    : QDialog(AParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FOptions(AOptions),
      FPlayer(APlayer) {
    setObjectName(QStringLiteral("F_Settings"));
    setWindowTitle(fromView(texts::SettingsCaption));
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(396, 204);

    auto* sound = new QGroupBox(fromView(texts::SoundGroupCaption), this);
    Com_AudioDevice = new QComboBox(sound);
    Com_AudioDevice->setObjectName(QStringLiteral("Com_AudioDevice"));
    Com_AudioDevice->setLayoutDirection(Qt::LeftToRight);
    auto* soundLayout = new QVBoxLayout(sound);
    soundLayout->addWidget(Com_AudioDevice);

    auto* arrows = new QGroupBox(fromView(texts::ArrowSpeedGroupCaption), this);
    Com_R = skipList(arrows, "Com_R");
    Com_L = skipList(arrows, "Com_L");
    // The inherited right-to-left direction mirrors this row: what is added first stands
    // rightmost, so the right arrow and its list end up on the right.
    auto* arrowsLayout = new QHBoxLayout(arrows);
    arrowsLayout->addWidget(arrow(arrows, QStyle::SP_ArrowRight));
    arrowsLayout->addWidget(Com_R, 1);
    arrowsLayout->addSpacing(16);
    arrowsLayout->addWidget(arrow(arrows, QStyle::SP_ArrowLeft));
    arrowsLayout->addWidget(Com_L, 1);

    BitBtn1 = new QPushButton(fromView(texts::SaveCaption), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sound);
    layout->addWidget(arrows);
    layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
}

void TF_Settings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // On a 1920 by 1040 area at the origin the centres are (959, 519) and (197, 101), which puts
    // the window's corner at (762, 418).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TF_Settings::FormShow() {
    // Without this, showing the window again would list each device twice.
    Com_AudioDevice->clear();
    for (const std::string& device : FPlayer.AudioDevices())
        Com_AudioDevice->addItem(QString::fromStdString(device));
    if (Com_AudioDevice->count() > 0) {
        // findText gives -1 for a device that is no longer present, and the first one is then
        // selected.
        const int stored = Com_AudioDevice->findText(QString::fromStdString(FOptions.ReadString("AudioDev", "")));
        Com_AudioDevice->setCurrentIndex(stored >= 0 ? stored : 0);
    }
    // A stored value that is not offered leaves the list without a choice.
    Com_R->setCurrentIndex(Com_R->findText(QString::fromStdString(FOptions.ReadString("Right", "10"))));
    Com_L->setCurrentIndex(Com_L->findText(QString::fromStdString(FOptions.ReadString("Left", "10"))));
}

void TF_Settings::BitBtn1Click() {
    const QString device = Com_AudioDevice->currentText();
    if (device.isEmpty()) return;
    const std::string deviceText = device.toStdString();
    const std::string right = Com_R->currentText().toStdString();
    const std::string left = Com_L->currentText().toStdString();
    // The pairs hold views, so the three strings above must be named locals that live until
    // WriteStrings returns.
    const std::pair<std::string_view, std::string_view> values[] = {
        {"AudioDev", deviceText}, {"Right", right}, {"Left", left}};
    // Either all three are kept or none: a store that cannot be written is
    // told about, and the program goes on with what it had.
    if (!FOptions.WriteStrings(values)) {
        platform::ShowMessageBox(texts::SettingsNotSavedMessage, texts::ApplicationName,
                                 platform::MessageBoxIcon::Error);
        return;
    }
    // Reached only after the write succeeded, so a failed save leaves the player's device alone.
    FPlayer.SetAudioDevice(deviceText);
    platform::ShowMessageBox(texts::SettingsSavedMessage, texts::ApplicationName,
                             platform::MessageBoxIcon::Information);
    RequestTermination();
}

}  // namespace orivant::app
