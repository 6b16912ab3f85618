// The acquisition window's controls: kinds, captions, fonts, colours and places in twips.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "forms/AIBufferForm.h"
#include "gui/FormStyle.h"
#include "gui/NumberLabel.h"
#include "gui/PictureBox.h"
#include "gui/Twips.h"

namespace Forms {

namespace {

// Shared by the title label and the NulBase tick box.
constexpr double kTitlePoints = 13.8;

// Single selection matters to Command4_Click, which copies the selected rows before removing any
// because such a list moves its selection to a neighbour. The parent owns the list, so it needs no
// delete.
QListWidget* MakeList(QWidget* parent, const char* name) {
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    return l;
}

}  // namespace

// Creates the controls as children of the window or of a group box, so Qt deletes them with it.
// Places are left, top, width, height in twips, 15 to a pixel at 96 dpi, and count from the
// parent's corner. Creation order matters: siblings made later lie on top, and Tab follows the
// same order by default. BuildBlockMenus uses pictureCRT and List2, so it has to run after this.
void AIBufferForm::BuildControls() {
    // Child widgets inherit the window's font, so the code below sets one where a control differs.
    setFont(DesignFont(DefaultPointSize));
    QPalette pal = palette();
    // Children inherit this grey too, which is why the status and notice labels set a Window
    // colour of their own.
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);

    // Title and the tool buttons along the top.
    Label7 = MakeNamed<QLabel>(this, "Label7", QStringLiteral("TRX-5520 Series test example"));
    Label7->setFont(DesignFont(kTitlePoints, true));
    // Ends at 480 + 5220 = 5700, which leaves 120 twips before the D/A button at 5820.
    PlaceTwips(Label7, 480, 90, 5220, 480);

    Command1 = MakeNamed<QPushButton>(this, "Command1", QStringLiteral("D/A"));
    Command1->setFont(DesignFont(LargerPointSize));
    PlaceTwips(Command1, 5820, 120, 840, 420);
    Command2 = MakeNamed<QPushButton>(this, "Command2", QStringLiteral("DIO"));
    Command2->setFont(DesignFont(LargerPointSize));
    PlaceTwips(Command2, 6780, 120, 840, 420);
    Command6 = MakeNamed<QPushButton>(this, "Command6", QStringLiteral("Save Data"));
    Command6->setFont(DesignFont(LargerPointSize));
    // The right edge, 7740 + 1620 = 9360, is the one the frames, the Exit button and the status
    // line also end on; move them together.
    PlaceTwips(Command6, 7740, 120, 1620, 420);

    // The scope and its axis labels.
    pictureCRT = new VantrelGUIInterface::PictureBox(this);
    pictureCRT->setObjectName(QStringLiteral("pictureCRT"));
    // The square covers 480 to 4480 across and 672 to 4672 down. The axis labels and the
    // statistics list take their places from these edges.
    PlaceTwips(pictureCRT, 480, 672, 4000, 4000);
    pictureCRT->SetForeColor(QColor(255, 0, 0));
    pictureCRT->SetBackColor(QColor(192, 255, 255));
    // Reached by Tab, so its context menu opens from the keyboard; a click leaves the focus.
    pictureCRT->setFocusPolicy(Qt::TabFocus);

    Text3 = MakeNamed<QLineEdit>(this, "Text3", QStringLiteral("10"));
    Text3->setFont(DesignFont(LargerPointSize));
    {
        // The palette is copied, changed and set back, so the other colours stay as they were;
        // Base is the role a line edit fills its background with.
        QPalette p = Text3->palette();
        p.setColor(QPalette::Base, MenuBackground());
        Text3->setPalette(p);
    }
    // Reaches 12 twips past the scope's left edge at 480, and shows there because it is created
    // after the scope.
    PlaceTwips(Text3, 0, 600, 492, 360);
    Label6 = MakeNamed<QLabel>(this, "Label6", QStringLiteral("0"));
    Label6->setFont(DesignFont(LargerPointSize));
    // Its middle, 2520 + 150 = 2670, falls on the scope's middle line, 672 + 2000 = 2672.
    PlaceTwips(Label6, 240, 2520, 240, 300);
    Label5 = MakeNamed<QLabel>(this, "Label5", QStringLiteral("-10"));
    Label5->setFont(DesignFont(LargerPointSize));
    PlaceTwips(Label5, 0, 4440, 480, 300);
    // The bottom value has the window's edge on its left, so a long one reaches over the
    // scope's corner, as the range box does at the top; opaque, so no trace runs through it.
    Label5->setAutoFillBackground(true);
    // 4020 stops the growth 60 twips short of the sample count label, which starts at 4080.
    MakeNumberLabel(Label5, GrowTowards::Right, 4020);
    Label14 = MakeNamed<QLabel>(this, "Label14", QStringLiteral("0"));
    Label14->setFont(DesignFont(LargerPointSize));
    PlaceTwips(Label14, 360, 4680, 360, 300);
    Label13 = MakeNamed<QLabel>(this, "Label13", QStringLiteral("5000"));
    Label13->setFont(DesignFont(LargerPointSize));
    PlaceTwips(Label13, 4080, 4680, 840, 300);
    // The sample count grows leftwards under the scope, up to the first-sample label.
    MakeNumberLabel(Label13, GrowTowards::Left, 780);

    // Statistics list under the scope.
    Label4 = MakeNamed<QLabel>(this, "Label4", QStringLiteral("Data (Average, RMS, Peak-to-Peak)"));
    PlaceTwips(Label4, 480, 5040, 4000, 270);
    List2 = MakeList(this, "List2");
    PlaceTwips(List2, 480, 5310, 4000, 1500);

    // Acquisition parameters.
    Label2 = MakeNamed<QLabel>(this, "Label2", QStringLiteral("Frequency"));
    // The caption is 270 high and its box 360, so it starts 45 lower to share the box's middle:
    // 705 + 135 = 660 + 180 = 840. The rows below repeat this 420 twips further down each time.
    PlaceTwips(Label2, 4980, 705, 1080, 270);
    // Text1_LostFocus parses this text into Frequency and SamplePeriod, so a new starting value
    // must pass its check.
    Text1 = MakeNamed<QLineEdit>(this, "Text1", QStringLiteral("100000"));
    PlaceTwips(Text1, 6060, 660, 1080, 360);
    Label3 = MakeNamed<QLabel>(this, "Label3", QStringLiteral("Samples"));
    PlaceTwips(Label3, 4980, 1125, 1080, 270);
    Text2 = MakeNamed<QLineEdit>(this, "Text2", QStringLiteral("5000"));
    PlaceTwips(Text2, 6060, 1080, 1080, 360);
    Label10 = MakeNamed<QLabel>(this, "Label10", QStringLiteral("Device"));
    PlaceTwips(Label10, 4980, 1545, 1080, 270);
    Text6 = MakeNamed<QLineEdit>(this, "Text6", QStringLiteral("0"));
    PlaceTwips(Text6, 6060, 1500, 1080, 360);

    Frame1 = MakeNamed<QGroupBox>(this, "Frame1", QStringLiteral("Transfer"));
    PlaceTwips(Frame1, 7560, 600, 1800, 900);
    // Radio buttons exclude one another among the children of one parent. DMA and INT belong to
    // Frame1, so choosing one leaves Volts and Counts alone.
    Option1 = MakeNamed<QRadioButton>(Frame1, "Option1", QStringLiteral("DMA"));
    PlaceTwips(Option1, 180, 270, 1400, 270);
    Option2 = MakeNamed<QRadioButton>(Frame1, "Option2", QStringLiteral("INT"));
    PlaceTwips(Option2, 180, 570, 1400, 270);
    Option1->setChecked(true);

    // A child of the window itself, as Option4 is, so these two form their own exclusive pair
    // apart from the transfer buttons.
    Option3 = MakeNamed<QRadioButton>(this, "Option3", QStringLiteral("Volts"));
    PlaceTwips(Option3, 7560, 1590, 840, 300);
    Option4 = MakeNamed<QRadioButton>(this, "Option4", QStringLiteral("Counts"));
    PlaceTwips(Option4, 8400, 1590, 960, 300);
    Option3->setChecked(true);

    Nulbase = MakeNamed<QCheckBox>(this, "Nulbase", QStringLiteral("NulBase"));
    Nulbase->setFont(DesignFont(kTitlePoints));
    PlaceTwips(Nulbase, 4980, 1950, 2280, 450);

    // The channel/gain list editor.
    Frame3 = MakeNamed<QGroupBox>(this, "Frame3", QStringLiteral("Channel / Gain List"));
    // Places inside the frame start at its corner: a child at 150 sits at 4980 + 150 = 5130 in the
    // window.
    PlaceTwips(Frame3, 4980, 2460, 4380, 2400);
    Label18 = MakeNamed<QLabel>(Frame3, "Label18", QStringLiteral("Channel"));
    PlaceTwips(Label18, 150, 345, 1770, 270);
    // Command3_Click reads the three boxes of this frame as text and checks them before it adds a
    // row.
    Text12 = MakeNamed<QLineEdit>(Frame3, "Text12", QStringLiteral("0"));
    PlaceTwips(Text12, 1920, 300, 600, 360);
    Label20 = MakeNamed<QLabel>(Frame3, "Label20", QStringLiteral("SE / DE 0, 2, 3"));
    PlaceTwips(Label20, 150, 825, 1770, 270);
    Text14 = MakeNamed<QLineEdit>(Frame3, "Text14", QStringLiteral("0"));
    PlaceTwips(Text14, 1920, 780, 600, 360);
    Label19 = MakeNamed<QLabel>(Frame3, "Label19", QStringLiteral("Gain (- for bipolar)"));
    PlaceTwips(Label19, 150, 1305, 1770, 270);
    // The starting gain must not be 0, which Command3_Click refuses; the minus sign asks for a
    // bipolar range.
    Text13 = MakeNamed<QLineEdit>(Frame3, "Text13", QStringLiteral("-1"));
    PlaceTwips(Text13, 1920, 1260, 600, 360);
    Label17 = MakeNamed<QLabel>(Frame3, "Label17", QStringLiteral("Channel List"));
    PlaceTwips(Label17, 2760, 300, 1470, 270);
    // The rows are the source of the channel list: RebuildList parses their text again to refill
    // the channel, mode and gain arrays after an edit.
    List1 = MakeList(Frame3, "List1");
    PlaceTwips(List1, 2760, 570, 1470, 1200);
    Command3 = MakeNamed<QPushButton>(Frame3, "Command3", QStringLiteral("Add"));
    // Three buttons of 1260 with 150 before, between and after them fill the frame: 3 * 1260 + 4 *
    // 150 = 4380.
    PlaceTwips(Command3, 150, 1860, 1260, 405);
    Command4 = MakeNamed<QPushButton>(Frame3, "Command4", QStringLiteral("Delete"));
    PlaceTwips(Command4, 1560, 1860, 1260, 405);
    Command5 = MakeNamed<QPushButton>(Frame3, "Command5", QStringLiteral("Clear"));
    PlaceTwips(Command5, 2970, 1860, 1260, 405);

    // Triggering.
    Frame2 = MakeNamed<QGroupBox>(this, "Frame2", QStringLiteral("Triggering"));
    PlaceTwips(Frame2, 4980, 4950, 4380, 1200);
    Check2 = MakeNamed<QCheckBox>(Frame2, "Check2", QStringLiteral("External Digital Trigger"));
    PlaceTwips(Check2, 150, 270, 2310, 285);
    // Shares the row of the digital trigger at 270, as Check6 shares the analog trigger's row at
    // 870, so each polarity box stands beside its trigger.
    Check3 = MakeNamed<QCheckBox>(Frame2, "Check3", QStringLiteral("Negative Polarity"));
    PlaceTwips(Check3, 2460, 270, 1860, 285);
    Check4 = MakeNamed<QCheckBox>(Frame2, "Check4", QStringLiteral("External Pacer Clock"));
    PlaceTwips(Check4, 150, 570, 2310, 285);
    Check5 = MakeNamed<QCheckBox>(Frame2, "Check5", QStringLiteral("Analog Trigger"));
    PlaceTwips(Check5, 150, 870, 2310, 285);
    Check6 = MakeNamed<QCheckBox>(Frame2, "Check6", QStringLiteral("Negative"));
    PlaceTwips(Check6, 2460, 870, 1860, 285);

    // Run control.
    cmdAcquire = MakeNamed<QPushButton>(this, "cmdAcquire", QStringLiteral("&Acquire"));
    PlaceTwips(cmdAcquire, 4980, 6300, 1380, 450);
    cmdAcquire->setDefault(true);
    cmdAcquire->setAutoDefault(true);
    Check1 = MakeNamed<QCheckBox>(this, "Check1", QStringLiteral("Continuous"));
    PlaceTwips(Check1, 6600, 6375, 1380, 300);
    cmdExit = MakeNamed<QPushButton>(this, "cmdExit", QStringLiteral("E&xit"));
    PlaceTwips(cmdExit, 7980, 6300, 1380, 450);

    // Status line.
    Label1 = MakeNamed<QLabel>(this, "Label1", QStringLiteral("Status "));
    // Sized to its text and then moved, so only its corner is given in twips; it has 600 twips
    // before the status box at 1080.
    Label1->adjustSize();
    Label1->move(VantrelGUIInterface::TwipsToPixels(480), VantrelGUIInterface::TwipsToPixels(7005));
    lblStatus = MakeNamed<QLabel>(this, "lblStatus", QString());
    // A child label paints no background by default, so without this the white set below would not
    // show.
    lblStatus->setAutoFillBackground(true);
    {
        QPalette p = lblStatus->palette();
        p.setColor(QPalette::Window, Qt::white);
        lblStatus->setPalette(p);
    }
    lblStatus->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblStatus->setLineWidth(1);
    PlaceTwips(lblStatus, 1080, 6960, 8280, 345);

    // How far a long request has come; shown only while one runs for more than a moment.
    runProgress = new QProgressBar(this);
    runProgress->setObjectName(QStringLiteral("runProgress"));
    runProgress->setTextVisible(true);
    // Lies inside the status box, which spans 1080 to 9360 and 6960 to 7305, with 30 twips left at
    // the top, right and bottom so the box's border stays visible. It is created after lblStatus
    // and therefore covers the end of its text.
    PlaceTwips(runProgress, 6600, 6990, 2730, 285);
    // Hidden explicitly, because showing the window would otherwise show this child with it.
    runProgress->hide();

    // A dropped block, beside the status text; wider than the progress bar for the reason.
    runNotice = MakeNamed<QLabel>(this, "runNotice", QString());
    // Opaque, because it lies over the status box and the status text would show through.
    runNotice->setAutoFillBackground(true);
    {
        QPalette p = runNotice->palette();
        p.setColor(QPalette::Window, Qt::white);
        p.setColor(QPalette::WindowText, QColor(128, 0, 0));
        runNotice->setPalette(p);
    }
    // Ends at 5400 + 3930 = 9330, the progress bar's right edge, but starts 1200 further left.
    // Where both are visible the notice, created later, covers the bar.
    PlaceTwips(runNotice, 5400, 6990, 3930, 285);
    runNotice->hide();
}

}  // namespace Forms
