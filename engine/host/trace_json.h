#pragma once

#include "engine/trace.h"

#include <ostream>
#include <string>

namespace rt {

// Writes the trace as JSON lines, one event each, formatted the same way on every run.
class JsonTraceWriter final : public TraceSink {
public:
    explicit JsonTraceWriter(std::ostream& out) : out_(out) {}
    void record(const TraceStamp& stamp, const TraceEvent& event) override;

private:
    std::ostream& out_;
    std::string line_;
};

} // namespace rt
