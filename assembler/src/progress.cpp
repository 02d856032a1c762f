#include "progress.h"

#include "settings.h"
#include "state.h"
#include "toolbox.h"

namespace harlune {

ProgressForm::ProgressForm() : caption_(ProgressCaption()) {}

void ProgressForm::clearFields() {
    operation_.clear();
    fileName_.clear();
    for (auto& count : counts_) count.clear();
    bar_ = 0;
}

bool ProgressForm::setFileName(const std::string& name) {
    std::string upper = UpperCase(name);
    if (upper == fileName_) return false;
    fileName_ = upper;
    return true;
}

bool ProgressForm::setProgress(int percent) {
    if (percent == progress_) return false;
    progress_ = bar_ = percent;
    return true;
}

void ProgressForm::showCounts(int32_t errors, int32_t warningsReported, int32_t warningsSuppressed,
                              int32_t messagesReported, int32_t messagesSuppressed, uint16_t lines) {
    counts_ = {std::to_string(errors),           std::to_string(warningsReported),
               std::to_string(warningsSuppressed), std::to_string(messagesReported),
               std::to_string(messagesSuppressed), std::to_string(lines)};
}

void ProgressForm::showResult(const std::string& text, bool success, bool quiet) {
    operation_ = text;
    barColor_ = success ? BarColor::Lime : BarColor::Red;
    if (!quiet) showDone();
}

void ProgressForm::showDone() {
    cancelVisible_ = false;
    helpVisible_ = true;
    okVisible_ = true;
}

void ProgressForm::cancelClick() {
    UserAbort = true;
    StopAssembly = true;
}

}  // namespace harlune
