/*
 * Routes error and warning boxes and progress updates to the installed port, which is the headless
 * one until setUi replaces it. ShowProgress takes the current source file from FileStack, puts its
 * name and percentage through the one shared model, and calls the port only for values that
 * changed.
 */
#include "ui.h"

#include <cstdio>

#include "platform/path.h"
#include "state.h"
#include "toolbox.h"

namespace harlune {

void HeadlessUi::showError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
void HeadlessUi::showWarning(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

namespace {
HeadlessUi headless;
UiPort* current = &headless;
ProgressModel model;
}  // namespace

UiPort& ui() { return *current; }
void setUi(UiPort* port) { current = port != nullptr ? port : &headless; }
ProgressModel& progressModel() { return model; }

void ProgressModel::reset() {
    fileName_.clear();
    // -1 is no real percentage, so the first update after a reset counts as a change even at 0.
    progress_ = -1;
}

bool ProgressModel::setFileName(const std::string& name) {
    std::string upper = UpperCase(name);
    if (upper == fileName_) return false;
    fileName_ = upper;
    return true;
}

bool ProgressModel::setProgress(int percent) {
    if (percent == progress_) return false;
    progress_ = percent;
    return true;
}

int ProgressModel::percent(uint16_t linesRead, uint16_t passOneLines) {
    // A file read only in pass 2 has no pass-1 count; it shows as complete.
    if (passOneLines == 0) return 100;
    // Integer division rounds down: 50 lines read of 120 give 5000 / 120 = 41.
    return static_cast<int>(static_cast<uint32_t>(linesRead) * 100 / passOneLines);
}

void ShowProgress() {
    SourceFileEntry* file = FileStack[FileDepth];
    if (file == nullptr) return;
    std::string name = platform::baseName(file->name);
    if (model.setFileName(name)) ui().setFileName(model.fileName());
    int percent = ProgressModel::percent(file->linesRead, file->passOneLines);
    if (model.setProgress(percent)) ui().setProgress(percent);
}

}  // namespace harlune
