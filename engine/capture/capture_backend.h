#pragma once
// Live capture behind a small interface, so the capture engine runs on
// libpcap in the program and on scripted frames in tests.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vyx {

// Receives the frames of one dispatch on the capturing thread.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // One captured frame, valid only during the call. Returns true to end
    // the dispatch after this frame.
    virtual bool on_frame(std::span<const uint8_t> frame) = 0;
};

// One open live capture with its filter set. dispatch runs on one thread;
// breakloop may be called from any thread while the source is open.
class CaptureSource {
public:
    static constexpr int broken = -2;  // ended by breakloop (or the sink)
    static constexpr int failed = -1;  // the capture failed: see error()
    static constexpr std::chrono::milliseconds read_timeout{100};

    virtual ~CaptureSource() = default;

    // The link type of the frames (libpcap's DLT_ numbering).
    virtual int link_type() const = 0;
    // Waits at most max_wait for frames, whether or not any arrive, and
    // hands each to the sink (a sink that wants to end by a deadline checks
    // it per frame: a flood keeps one dispatch busy). Returns the number of
    // frames handed, broken or failed. An exception thrown by the sink ends
    // the dispatch and is rethrown here.
    virtual int dispatch(FrameSink& sink, std::chrono::milliseconds max_wait = read_timeout) = 0;
    // Makes the running (or the next) dispatch return broken at once, also
    // while it waits for frames.
    virtual void breakloop() = 0;
    // Frames the driver dropped since the source was opened; nullopt when
    // the statistics cannot be read.
    virtual std::optional<uint64_t> dropped() = 0;
    // The text of the last failure.
    virtual std::string error() const = 0;
};

struct OpenResult {
    std::unique_ptr<CaptureSource> source;  // nullptr on failure
    std::string error;                      // why it could not be opened
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    // A live capture on device with the BPF filter text, read time-out
    // 100 ms. Any thread; several captures may be open at once.
    virtual OpenResult open(const std::string& device, const std::string& filter) = 0;
};

// libpcap; lives for the whole run.
std::shared_ptr<CaptureBackend> pcap_capture_backend();

}  // namespace vyx
