#pragma once
// The settings window: audio output device and the arrow keys' skip
// lengths, kept in the options store. Saving ends the program; the values
// take effect at the next start.

#include <QDialog>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace orivant {
class TRegOption;
}

namespace orivant::app {

class TCoursePlayer;

class TF_Settings : public QDialog {
public:
    // Both are the main window's and outlive this window.
    TF_Settings(TRegOption& AOptions, TCoursePlayer& APlayer, QWidget* AParent = nullptr);

    // Fills the lists from the player and the stored values.
    void FormShow();
    // Saves (when an audio device is chosen), says so, ends the program. When
    // the store cannot be written it says so and changes nothing.
    void BitBtn1Click();

    QComboBox* Com_AudioDevice;
    QComboBox* Com_R;
    QComboBox* Com_L;
    QPushButton* BitBtn1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TRegOption& FOptions;
    TCoursePlayer& FPlayer;
};

// The skip lengths offered, in seconds.
QStringList SkipLengthItems();

}  // namespace orivant::app
