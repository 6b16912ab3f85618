#pragma once
// Real boards through Comedi: both controls of the boundary over the device files /dev/comedi<n>.
// This is the whole public face of the backend; app/ and tests build it and hand out the two
// controls.
//
// The mapping (the README has the same table):
//   driver name "TRX5520", "*.DLL" (any case,   opens the backend; "" cancels a running command
//     optional "$")                            and closes every device file
//   device n, initialise (operation 4)         comedi_open("/dev/comedi<n>"), kept open; the
//                                              read stream set non-blocking
//   ModelName                                  comedi_get_board_name
//   SubsystemMask                              subdevice types: 1 AI, 2 AO, 3 DI or DIO, 4 DO or
//                                              DIO, 5 counter or timer; bit 0 always
//   DMA / interrupt resource of subsystem 1    the AI subdevice's index when the AI that feeds
//                                              the read stream takes commands; otherwise -1
//   list entry (channel c, gain g, mode m)     CR_PACK(c, r, aref): r the range -10/|g|..+10/|g|
//                                              V (g < 0) or 0..10/g V (g > 0) on channel c; m 0,
//                                              2, 3 is AREF_GROUND, AREF_DIFF, AREF_COMMON
//   SecondsToTics(253, s), RatePeriod          tics of 100 ns, as on the simulated board; a
//                                              timed scan begin (TRIG_TIMER, in ns) where the
//                                              subdevice takes one, comedi_get_cmd_generic_timed
//                                              where that cannot keep the period exactly; then
//                                              comedi_command_test (timer rounding taken once);
//                                              the actual period read back, within 1 %, and
//                                              written back to RatePeriod when the command runs
//   external trigger, polarity 0 / 1           start_src TRIG_EXT, CR_EDGE [| CR_INVERT]
//   external pacer clock                       scan_begin_src TRIG_EXT, CR_EDGE
//   stop 5, BufferSamples n x s                scan_end_arg n, stop_src TRIG_COUNT, stop_arg s
//   start                                      the kernel buffer grown to 1.25 s of data (or the
//                                              block) within its maximum; comedi_command; the
//                                              stream read on a PollInterval
//                                              poll: BufferReady, comedi_cancel, RequestDone
//   read fails with EPIPE                      DataOverrun, then RequestDone
//   stop (operation 1)                         comedi_cancel, RequestDone
//   counts / volts                             code - (maxdata+1)/2 (bipolar) or code / min +
//                                              (max - min) x code / maxdata
//   analog output n, code k / analog input     comedi_data_write / comedi_data_read on the
//                                              first AO / AI subdevice
//   digital output / input port n              comedi_dio_bitfield2 on the n-th group of eight
//                                              channels of the DO+DIO / DI+DIO subdevices; DIO
//                                              lines set to output once before their first write
// Whatever a board cannot do is refused with a result code and a text naming the value and the
// reason (ResultTable.cpp); nothing is changed to fit.

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>

#include "comedi/ComediCalls.h"
#include "component/Driver.h"
#include "component/EventPump.h"

namespace ComediBackend {

// How often a running command's data are read from the device file.
inline constexpr VnsrLib::EventPump::Clock PollInterval = std::chrono::milliseconds(10);

class ComediDriver final : public VnsrLib::Driver {
  public:
    // `devices` opens the device files (null: a build without Comedi, whose driver does not
    // open); device n is `devicePrefix` followed by n. Events go to `pump`, which must outlive
    // the driver; the system's reasons for failures go to `diagnostics`.
    ComediDriver(VnsrLib::EventPump& pump, std::unique_ptr<ComediDevices> devices,
                 std::ostream& diagnostics, std::string devicePrefix = "/dev/comedi");
};

}  // namespace ComediBackend
