// The assembler's user-interface port. Every observable behaviour lives in
// toolkit-free models; a port only shows them. The headless port serves
// command-line runs and tests: boxes go to standard error and nothing waits.
#pragma once

#include <cstdint>
#include <string>

namespace harlune {

class UiPort {
public:
    virtual ~UiPort() = default;
    // Modal boxes with one OK button.
    virtual void showError(const std::string& text) = 0;
    virtual void showWarning(const std::string& text) = 0;
    // Progress window.
    virtual void clearFields() {}
    virtual void setOperation(const std::string&) {}
    virtual void setFileName(const std::string&) {}
    virtual void setProgress(int) {}
    virtual void showCounts(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t) {}
    virtual void showResult(const std::string&, bool /*success*/) {}
    // Lets the window system handle pending events between source lines.
    virtual void pumpMessages() {}
};

class HeadlessUi : public UiPort {
public:
    void showError(const std::string& text) override;
    void showWarning(const std::string& text) override;
};

UiPort& ui();
// Installs a port (not owned); nullptr restores the headless port.
void setUi(UiPort* port);

// The progress window's model: repaints only on change, and never divides
// by a zero line count.
class ProgressModel {
public:
    void reset();
    // Returns true when the shown name changed.
    bool setFileName(const std::string& name);
    bool setProgress(int percent);
    const std::string& fileName() const { return fileName_; }
    int progress() const { return progress_; }
    static int percent(uint16_t linesRead, uint16_t passOneLines);

private:
    std::string fileName_;
    int progress_ = -1;
};
ProgressModel& progressModel();

// Called by the line reader for every line read from a file in pass 2.
void ShowProgress();

}  // namespace harlune
