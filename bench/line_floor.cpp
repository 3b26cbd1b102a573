/*
 * Works out, from a list of frames and reply sizes, the shortest time a 9600-baud exchange can
 * take given the transmitter's fixed pauses, and builds that list from what a simulated controller
 * recorded. steps_of pairs each received frame with its reply, and line_floor walks the steps in
 * order on one running clock.
 */
#include "bench/line_floor.h"

#include "sim/controller.h"

#include "core/constants.h"

#include <algorithm>

namespace bench {

// Example with n = 45: bursts = 2 and rest = 5, so the last byte leaves after 2 burst pauses plus
// 5 byte times, and the program is free after the 2 pauses. With n = 40 (rest 0), the last byte
// closes the second burst after only 1 pause, but the program still waits out the pause that
// follows it.
LineFloor line_floor(const std::vector<LineStep>& steps, double sent_byte_seconds) {
    LineFloor floor;
    double t = 0;
    for (const LineStep& step : steps) {
        const double waits_before = (step.follow_up ? limits::kFollowUpWait : 0.0) + limits::kPreFrameWait;
        t += waits_before;
        floor.wait_seconds += waits_before;
        const qsizetype n = step.frame.size();
        const qsizetype bursts = n / limits::kBurstLength;
        const qsizetype rest = n % limits::kBurstLength;
        double last_byte = t;
        double free_at = t;
        // An empty frame keeps last_byte and free_at at t, so only the waits before it count.
        if (n > 0 && rest > 0) {
            last_byte = t + double(bursts) * limits::kBurstWait + double(rest) * sent_byte_seconds;
            free_at = t + double(bursts) * limits::kBurstWait;
        } else if (n > 0) {
            last_byte =
                t + double(bursts - 1) * limits::kBurstWait + limits::kBurstLength * sent_byte_seconds;
            free_at = t + double(bursts) * limits::kBurstWait;
        }
        // Every full burst is followed by one pause, including the last one when n is a multiple
        // of the burst length.
        floor.wait_seconds += double(bursts) * limits::kBurstWait;
        const double reply_end = last_byte + double(step.reply_bytes) * kByteSeconds;
        // The next step starts only once both the program's own pause and the reply's last byte
        // are over.
        t = std::max(free_at, reply_end);
        floor.sent_bytes += n;
        floor.received_bytes += step.reply_bytes;
    }
    floor.seconds = t;
    return floor;
}

std::vector<LineStep> steps_of(const sim::ControllerSimulator& controller) {
    const std::vector<sim::Frame> frames = controller.frames();
    const std::vector<sim::SentReply> replies = controller.replies();
    std::vector<LineStep> steps;
    std::size_t next_reply = 0;
    for (const sim::Frame& frame : frames) {
        LineStep step;
        step.frame = frame.raw;
        step.follow_up = frame.kind != sim::FrameKind::Dollar;
        // Replies are used up in order, and one is taken only when it answers this frame's kind,
        // so a frame without a reply gets 0 reply bytes.
        if (next_reply < replies.size() && replies[next_reply].answer_to == frame.kind)
            step.reply_bytes = replies[next_reply++].bytes.size();
        steps.push_back(step);
    }
    return steps;
}

} // namespace bench
