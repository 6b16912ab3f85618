/*
 * Two plain structs without behaviour: one keeps the channel list, timing, sample arrays and
 * result texts, the other one pointer per widget. The widget types are merely declared here, so
 * including this header does not bring in the widget headers; code that calls into a control
 * includes that control's own header.
 */
#pragma once
// The acquisition window's variables and controls, named as the window's design names them.
// The window is made of both (its layout places the controls); tests reach them by name.

#include <cstdint>
#include <string>
#include <vector>

#include "library/DataArray.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace VantrelGUIInterface {
class PictureBox;
}

namespace Forms {

struct AIBufferFormVariables {
    // Three parallel lists: index k gives the channel, input mode and gain of one entry, so they
    // must be changed together and hold at least ChannelCount values.
    std::vector<std::int16_t> ChannelList;
    std::vector<std::int16_t> InputModeList;
    std::vector<float> GainList;
    // Signed, so code that uses it as a length has to allow for a negative count.
    std::int16_t ChannelCount = 0;
    float Frequency = 0.0f;
    float SamplePeriod = 0.0f;
    std::int32_t SampleCount = 0;
    float SweepTime = 0.0f;
    // One block, as volts and as raw counts. The entries of a scan lie side by side: sample j of
    // entry c is at j * ChannelCount + c.
    VantrelLibrary::VoltsArray VoltsData;
    VantrelLibrary::CountsArray CountsData;
    std::int16_t LastResultCode = 0;
    std::string LastResultText;
    std::string StatusText;
};

// The pointers start null and the struct frees nothing; a control must be assigned here before any
// code uses it.
struct AIBufferFormControls {
    QLabel* Label7 = nullptr;
    VantrelGUIInterface::PictureBox* pictureCRT = nullptr;
    QLineEdit* Text3 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Text2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QCheckBox* Nulbase = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* runProgress = nullptr;
    // Why the last block was dropped, in the progress area until the next Acquire.
    QLabel* runNotice = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLabel* Label18 = nullptr;
    QLineEdit* Text12 = nullptr;
    QLabel* Label20 = nullptr;
    QLineEdit* Text14 = nullptr;
    QLabel* Label19 = nullptr;
    QLineEdit* Text13 = nullptr;
    QLabel* Label17 = nullptr;
    QListWidget* List1 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* cmdAcquire = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* cmdExit = nullptr;
    QGroupBox* Frame2 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check4 = nullptr;
    QCheckBox* Check5 = nullptr;
    QCheckBox* Check6 = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* Text6 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QLabel* Label4 = nullptr;
    QListWidget* List2 = nullptr;
    QPushButton* Command6 = nullptr;
};

}  // namespace Forms
