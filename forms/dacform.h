#pragma once
// The analog output window: a code and a range for each of the board's two outputs; Execute
// writes the code and shows the voltage it stands for.

#include <QWidget>
#include <array>
#include <cstdint>

#include "component/HostServices.h"
#include "library/DeviceSession.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Forms {

class dacform : public QWidget {
    Q_OBJECT
  public:
    // A top-level window without an owner; it deletes itself when closed.
    dacform(VantrelLibrary::DeviceSession& session, VnsrLib::HostServices& host);

    void Load();

    // Handlers, callable directly (tests) and connected to the controls.
    void Command1_Click();  // Execute DAC0
    void Command3_Click();  // Execute DAC1
    void Command2_Click();  // Close

    // Gain of each range box entry; a negative gain selects a bipolar range.
    std::array<float, 4> RangeGains{};

    // Controls, named as the window's design names them.
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QPushButton* Command1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;
    QComboBox* Combo2 = nullptr;
    QPushButton* Command3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* Command2 = nullptr;

  private:
    void BuildControls();
    void ExecuteOutput(std::int16_t channel, const QComboBox* range, const QLineEdit* code,
                       QLabel* volts);

    VantrelLibrary::DeviceSession& session_;
    VnsrLib::HostServices& host_;
};

}  // namespace Forms
