#pragma once
// Runs a test plan on the driver: its steps in order through the same library routines the
// windows use, each measurement judged against its limits, into one finished TestRecord. A
// measurement that cannot be made is an ERROR with its reason, never a PASS. Plain C++: the
// command line and the window both run plans with it.

#include <functional>
#include <string>

#include "component/EventPump.h"
#include "component/VantrelLDD.h"
#include "component/VantrelSR.h"
#include "export/AcquisitionDescription.h"
#include "library/DataArray.h"
#include "plans/TestPlan.h"
#include "plans/TestRecord.h"

namespace TestPlans {

// What the record says about the run besides what the runner finds.
struct RunInfo {
    std::string planFile;
    std::string planSha256;
    std::string serial;
    std::string board;  // "sim" or "comedi"
    std::string hostName;
    std::string programVersion;
    // False when the caller has the driver open already (the window): the runner then neither
    // opens nor releases it.
    bool openAndRelease = true;
};

// Called as the run goes; every one may be empty.
struct RunObserver {
    std::function<void(const StepRecord&)> stepStarted;
    std::function<void(const StepRecord&, const MeasurementRecord&)> measured;
    // Asked between steps and while a block is acquired; true stops the run (an ERROR).
    std::function<bool()> cancelled;
    // Each acquired block, as the export writes it.
    std::function<void(const Step&, const DataExport::AcquisitionDescription&,
                       const VantrelLibrary::VoltsArray&, const VantrelLibrary::CountsArray&)>
        blockTaken;
};

class PlanRunner {
  public:
    PlanRunner(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor,
               VnsrLib::EventPump& pump);

    TestRecord Run(const TestPlan& plan, const RunInfo& info, const RunObserver& observer = {});

  private:
    bool OpenBoard(const TestPlan& plan, TestRecord& record);
    void RunStep(const Step& step, StepRecord& record, const RunObserver& observer,
                 std::string& boardFailure);
    void Acquire(const Step& step, StepRecord& record, const RunObserver& observer,
                 std::string& boardFailure);
    // False when cancelled.
    bool Wait(double seconds, const RunObserver& observer);

    VnsrLib::VantrelSR& sr_;
    VnsrLib::VantrelLDD& ldd_;
    VnsrLib::EventPump& pump_;
    std::int16_t device_ = 0;
    std::string version_;
};

// The run's outcome from its steps: ERROR when one is an error, else FAIL when one failed,
// else PASS.
Outcome CombinedOutcome(Outcome a, Outcome b);

// A new random UUID's text (version 4).
std::string NewRunId();

}  // namespace TestPlans
