#pragma once

#include "engine/trace.h"

#include <string>
#include <string_view>

namespace rt {

// Where the trace's lines go: a file, or a text kept in memory. The browser runtime holds
// its trace in memory, and no stream library, whose locale parts a phone would download.
class TraceOutput {
public:
    // `lasting`: the line must be in the file before the game goes on (a stored preference).
    virtual void write(std::string_view line, bool lasting) = 0;

protected:
    ~TraceOutput() = default;
};

// The trace as one text.
class TraceText final : public TraceOutput {
public:
    void write(std::string_view line, bool) override { text_ += line; }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

// Writes the trace as JSON lines, one event each, formatted the same way on every run.
class JsonTraceWriter final : public TraceSink {
public:
    explicit JsonTraceWriter(TraceOutput& out) : out_(out) {}
    void record(const TraceStamp& stamp, const TraceEvent& event) override;

private:
    TraceOutput& out_;
    std::string line_;
};

} // namespace rt
