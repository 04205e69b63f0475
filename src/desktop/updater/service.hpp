#pragma once
// The updater facility as the page reaches it:
//   plugin:updater|check {timeout?}            -> null, or the update handle
//   plugin:updater|download {rid, onEvent?}    -> null once the package is in and verified
//   plugin:updater|install {rid}               -> null once the downloaded package is installed
//   plugin:updater|download_and_install {rid, onEvent?}
//   plugin:resources|close {rid}               -> null; the handle and any package it holds go
// An update handle is {rid, version, currentVersion, date, notes, rawJson}; `rid` is the resource
// number that keeps the update's native state alive until it is released. Progress goes to the
// channel named by `onEvent`: {"event":"started","contentLength":N or null}, {"event":"chunk",
// "chunkLength":n}..., {"event":"finished"}; the channel is closed when the call settles.
// Each operation reads its arguments on the calling thread and does its work on the blocking pool.
#include "desktop/command.hpp"
#include "desktop/progress_channels.hpp"
#include "desktop/updater/updater.hpp"

#include <memory>

namespace desktop::updater {

class UpdaterService {
public:
    UpdaterService(UpdaterSettings settings, ProgressChannels& channels);
    ~UpdaterService();

    void check(const CommandCall& call);
    void download(const CommandCall& call);
    void install(const CommandCall& call);
    void download_and_install(const CommandCall& call);
    void release(const CommandCall& call);

    struct State;

private:
    void start(const CommandCall& call, bool fetch, bool put_in_place);
    std::shared_ptr<State> state_;
};

}  // namespace desktop::updater
