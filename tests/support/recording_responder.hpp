#pragma once
// A responder that keeps what it was settled with, and lets a test wait for a task's answer.
#include "desktop/command.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace testing_support {

struct Settled {
    enum class Kind { Json, Bytes, Rejection } kind;
    common::OrderedJson value;  // JSON answer or rejection value
    std::string bytes;
};

class RecordingResponder : public desktop::Responder {
public:
    Settled wait() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return result_.has_value(); });
        return *result_;
    }
    std::optional<Settled> now() {
        std::lock_guard lock(mutex_);
        return result_;
    }

protected:
    void do_resolve_json(const common::OrderedJson& v) override { put({Settled::Kind::Json, v, {}}); }
    void do_resolve_bytes(std::string b) override { put({Settled::Kind::Bytes, nullptr, std::move(b)}); }
    void do_reject(const common::OrderedJson& v) override { put({Settled::Kind::Rejection, v, {}}); }

private:
    void put(Settled s) {
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(s);
        }
        ready_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<Settled> result_;
};

}  // namespace testing_support
