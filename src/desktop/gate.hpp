#pragma once
// The command gate: only the web view labelled exactly "main" reaches the dispatcher.
#include "desktop/command.hpp"
#include "desktop/config.hpp"

#include <memory>

namespace desktop {

inline constexpr const char* kForeignWindow = "Cửa sổ ngoài không được truy cập dữ liệu thiết kế.";

class CommandGate : public CommandHandler {
public:
    explicit CommandGate(std::unique_ptr<CommandHandler> dispatcher) : dispatcher_(std::move(dispatcher)) {}
    bool handle(CommandCall call) override {
        if (call.webview_label != kMainLabel) {  // byte for byte: no case folding, no prefix
            call.responder->reject(kForeignWindow);
            return true;
        }
        return dispatcher_->handle(std::move(call));
    }

private:
    std::unique_ptr<CommandHandler> dispatcher_;
};

}  // namespace desktop
