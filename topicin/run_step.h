// How the installer's run goes on after a step: on, or to its end with a
// status (a DOS error code, 1 for a refusal, 0 after the usage screen). A
// step that ends the run has written its messages; main ends the program.
#pragma once

namespace topicin {

class [[nodiscard]] run_step {
public:
    static constexpr run_step go_on() { return run_step(false, 0); }
    static constexpr run_step end_with(int status) { return run_step(true, status); }

    constexpr bool ends_run() const { return ends_; }
    constexpr int status() const { return status_; }

private:
    constexpr run_step(bool ends, int status) : ends_(ends), status_(status) {}
    bool ends_;
    int status_;
};

}  // namespace topicin
