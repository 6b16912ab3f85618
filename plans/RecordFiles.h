#pragma once
// The finished record as files: the JSON test record and JUnit XML, which CI servers read
// without options. Both are written whole or not at all, through the export's safe writer.

#include <string>

#include "plans/TestRecord.h"

namespace TestPlans {

// The JSON test record's text.
std::string RecordJsonText(const TestRecord& record);
// JUnit XML: one test case per measurement (classname "plan.step"), a failure with its value
// and limits, an error with its reason.
std::string JUnitXmlText(const TestRecord& record);

// false with the reason (naming the file) when the file could not be written.
bool WriteRecordJson(const std::string& path, const TestRecord& record, std::string& reason);
bool WriteJUnitXml(const std::string& path, const TestRecord& record, std::string& reason);

// The one-line account of a measurement the console and the window show:
// "name: value unit (limits lower to upper unit) PASS".
std::string MeasurementLine(const MeasurementRecord& m);
// The same without the word: "name: value unit (limits lower to upper unit)", and the reason
// of a measurement that has no value.
std::string MeasurementText(const MeasurementRecord& m);

}  // namespace TestPlans
