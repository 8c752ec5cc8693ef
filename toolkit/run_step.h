// How a run goes on after a step that may end it. A step that ends the run
// has written every message of its end; the tool's main then ends the
// program with the status the step gives (library code never ends it).
#pragma once

namespace toolkit {

class [[nodiscard]] run_step {
public:
    // The run goes on.
    static constexpr run_step go_on() { return run_step(false, 0); }
    // The run ends with status.
    static constexpr run_step end_with(int status) { return run_step(true, status); }

    constexpr bool ends_run() const { return ends_; }
    // The status the run ends with (0 while it goes on).
    constexpr int status() const { return status_; }

private:
    constexpr run_step(bool ends, int status) : ends_(ends), status_(status) {}
    bool ends_;
    int status_;
};

}  // namespace toolkit
