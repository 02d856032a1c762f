// The progress window's model: what each of its controls shows. The window
// port repaints a control only when a setter reports a change.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace harlune {

enum class BarColor { Lime, Red };

class ProgressForm {
public:
    ProgressForm();
    void clearFields();
    void setOperation(const std::string& text) { operation_ = text; }
    // Upper-cases the name; false (nothing to repaint) when it is unchanged.
    bool setFileName(const std::string& name);
    // False when the value is unchanged.
    bool setProgress(int percent);
    void showCounts(int32_t errors, int32_t warningsReported, int32_t warningsSuppressed,
                    int32_t messagesReported, int32_t messagesSuppressed, uint16_t lines);
    void setBarColor(BarColor color) { barColor_ = color; }
    // The result line and bar colour of a finished run; the OK and Help
    // buttons replace Cancel unless the program ends by itself.
    void showResult(const std::string& text, bool success, bool quiet);
    void showDone();
    // Cancel: the line loop stops after the line being assembled.
    void cancelClick();

    const std::string& caption() const { return caption_; }
    const std::string& operation() const { return operation_; }
    const std::string& fileName() const { return fileName_; }
    int progress() const { return progress_; }
    int bar() const { return bar_; }
    BarColor barColor() const { return barColor_; }
    // NumErrors, NumWarnings, NumWarnMask, NumMessages, NumMessMask, NumLines.
    const std::array<std::string, 6>& counts() const { return counts_; }
    bool okVisible() const { return okVisible_; }
    bool helpVisible() const { return helpVisible_; }
    bool cancelVisible() const { return cancelVisible_; }

private:
    std::string caption_;
    std::string operation_;
    std::string fileName_;
    int progress_ = -1;  // the last value set, for the change test
    int bar_ = 0;
    BarColor barColor_ = BarColor::Lime;
    std::array<std::string, 6> counts_;
    bool okVisible_ = false, helpVisible_ = false, cancelVisible_ = true;
};

}  // namespace harlune
