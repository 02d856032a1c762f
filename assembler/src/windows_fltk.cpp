// The window port over FLTK: the settings, progress, help and about windows
// and the message boxes. Every behaviour lives in the models (settings.h,
// progress.h); this file only lays out controls and shows the models.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Tabs.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/filename.H>
#include <FL/x.H>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "directives.h"
#include "driver.h"
#include "program.h"
#include "progress.h"
#include "settings.h"
#include "state.h"
#include "toolbox.h"
#include "ui.h"
#include "windows.h"

namespace harlune {

namespace {

const Fl_Color kLime = fl_rgb_color(0, 255, 0);
const Fl_Color kRed = fl_rgb_color(255, 0, 0);

// Widgets keep their label pointers; the texts live as long as the windows.
const char* keep(const std::string& text) {
    // Each string has its own heap object, so growth of the vector moves only the pointers and
    // every address handed out stays valid. Nothing is ever removed, so call this for texts set
    // once, not for ones that change during a run.
    static std::vector<std::unique_ptr<std::string>> store;
    store.push_back(std::make_unique<std::string>(text));
    return store.back()->c_str();
}

// FLTK callbacks are a plain function pointer plus a data pointer, so the callable is stored on
// the heap and its address passed as the data; a captureless lambda calls it back. The static list
// exists once per callable type and is never emptied, which keeps the addresses valid. A second
// call for the same widget replaces its earlier callback.
template <typename F>
void onEvent(Fl_Widget* widget, F&& function) {
    static std::vector<std::unique_ptr<std::function<void()>>> handlers;
    handlers.push_back(std::make_unique<std::function<void()>>(std::forward<F>(function)));
    widget->callback([](Fl_Widget*, void* data) { (*static_cast<std::function<void()>*>(data))(); },
                     handlers.back().get());
}

// The windows have a fixed size: no resizing, no maximising.
void fixSize(Fl_Window* window) { window->size_range(window->w(), window->h(), window->w(), window->h()); }

// Runs a window modally until it is hidden.
void runModal(Fl_Window* window) {
    // The modal flag has to be set before the window is shown. The loop below handles events and
    // timeouts itself, so hint updates and script steps continue while the caller waits here.
    window->set_modal();
    window->show();
    while (window->shown()) Fl::wait();
}

Fl_Box* label(int x, int y, int w, int h, const std::string& text) {
    // FLTK adds a new widget to the group that is currently open, so this must run between the
    // construction of a window or group and its end(). The text goes through keep, so a temporary
    // string may be passed.
    auto* box = new Fl_Box(x, y, w, h, keep(text));
    box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    return box;
}

// A framed group of round buttons with its caption above the frame.
struct RadioGroup {
    Fl_Group* group = nullptr;
    std::vector<Fl_Round_Button*> items;

    // The caption and texts are not copied, so they must outlive the group, and texts must hold at
    // least count entries. The height leaves 5 pixels above and below the rows: 4 items give 10 +
    // 96 = 106.
    RadioGroup(int x, int y, int w, const char* caption, const char* const* texts, int count) {
        group = new Fl_Group(x, y, w, 10 + 24 * count, caption);
        group->box(FL_ENGRAVED_BOX);
        group->align(FL_ALIGN_TOP_LEFT);
        for (int i = 0; i < count; ++i) {
            auto* item = new Fl_Round_Button(x + 8, y + 5 + 24 * i, w - 16, 24, texts[i]);
            // Radio buttons switch off their siblings in the same parent group, which is why each
            // set needs an Fl_Group of its own.
            item->type(FL_RADIO_BUTTON);
            items.push_back(item);
        }
        // Closes the group, so that widgets created next go to the enclosing window again.
        group->end();
    }
    // Gives the 0-based index of the selected button, or 0 when none is selected.
    int value() const {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i]->value()) return static_cast<int>(i);
        }
        return 0;
    }
    // Sets every button explicitly, because a change made in code does not clear the siblings. An
    // index outside the list leaves all of them off, and value() then reads 0.
    void value(int index) {
        for (size_t i = 0; i < items.size(); ++i) items[i]->value(static_cast<int>(i) == index);
    }
    // Changes only the colours; the buttons can still be clicked.
    void textColor(Fl_Color color) {
        group->labelcolor(color);
        for (auto* item : items) item->labelcolor(color);
        group->redraw();
        // The caption lies above the group's box, outside the area that redraw() covers, so it
        // needs its own redraw.
        group->redraw_label();
    }
};

// ---- About box and help window -------------------------------------------------

class AboutBox {
public:
    AboutBox() {
        window_ = new Fl_Double_Window(340, 220, "About Harlune");
        auto* panel = new Fl_Group(10, 10, 320, 160);
        panel->box(FL_DOWN_BOX);
        auto* icon = new Fl_Box(24, 24, 48, 48, "H");
        icon->box(FL_UP_BOX);
        icon->color(fl_rgb_color(0, 64, 128));
        icon->labelcolor(FL_WHITE);
        icon->labelsize(28);
        icon->labelfont(FL_HELVETICA_BOLD);
        auto* product = label(88, 24, 230, 24, kAboutProduct);
        product->labelfont(FL_HELVETICA_BOLD);
        label(88, 48, 230, 20, AboutVersion());
        for (int i = 0; i < 3; ++i) label(24, 90 + 22 * i, 290, 20, kAboutMaker[i]);
        panel->end();
        auto* ok = new Fl_Return_Button(135, 180, 70, 28, "&OK");
        // Hiding the window is what ends the loop in runModal and returns to the caller.
        onEvent(ok, [this] { window_->hide(); });
        window_->end();
        fixSize(window_);
    }
    void showModal() { runModal(window_); }

private:
    Fl_Double_Window* window_;
};

class HelpWindow {
public:
    HelpWindow() {
        window_ = new Fl_Double_Window(800, 400, keep(MainCaption()));
        tabs_ = new Fl_Tabs(10, 10, 670, 380);
        for (const HelpPage& page : HelpPages()) {
            // Pages end above the tab row, so the tabs sit below them.
            auto* group = new Fl_Group(10, 10, 670, 350, page.caption);
            group->labelsize(13);
            auto* buffer = new Fl_Text_Buffer();
            // The buffer takes a copy of the page text. The display only refers to the buffer, so
            // the buffer has to stay allocated as long as the window.
            buffer->text(page.text);
            auto* text = new Fl_Text_Display(14, 14, 662, 342);
            text->buffer(buffer);
            // In this mode lines wrap at the edge of the display and the margin argument is
            // ignored.
            text->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
            text->scrollbar_align(FL_ALIGN_RIGHT);
            text->textsize(13);
            group->end();
            // Kept in the order of HelpPages(), so a page number is an index into this list.
            pages_.push_back(group);
        }
        tabs_->end();
        auto* side = new Fl_Group(690, 10, 100, 380);
        side->box(FL_ENGRAVED_BOX);
        auto* logo = new Fl_Box(705, 24, 70, 70, "H");
        logo->box(FL_UP_BOX);
        logo->color(fl_rgb_color(0, 64, 128));
        logo->labelcolor(FL_WHITE);
        logo->labelsize(40);
        logo->labelfont(FL_HELVETICA_BOLD);
        auto* ok = new Fl_Return_Button(705, 310, 70, 28, "&OK");
        auto* about = new Fl_Button(705, 346, 70, 28, "&About");
        side->end();
        onEvent(ok, [this] { window_->hide(); });
        // Opens a second modal loop inside the one of the help window; closing the about box
        // returns to the help page.
        onEvent(about, [this] { about_.showModal(); });
        window_->end();
        fixSize(window_);
    }
    // The page number must be a valid index into pages_, as it is not checked here. The tab is
    // chosen before the window appears, so it opens on the right page.
    void showModal(int page) {
        tabs_->value(pages_[static_cast<size_t>(page)]);
        runModal(window_);
    }

private:
    Fl_Double_Window* window_;
    Fl_Tabs* tabs_;
    std::vector<Fl_Group*> pages_;
    // As a member it is built before the constructor body runs, so its window is already closed to
    // new widgets when the help window starts to collect its own.
    AboutBox about_;
};

// Set in RunWindows before the event loop starts. The Help callbacks read it only when clicked, so
// the progress window may be built before the help window exists.
HelpWindow* helpWindow = nullptr;
bool scripted = false;  // a test drives the windows

// ---- Progress window -------------------------------------------------------------

class ProgressWindow : public UiPort {
public:
    // Builds the controls only; the texts, bar and button visibility come from form_ through
    // refresh() and the single setters. form_ is declared before window_ and so is ready when its
    // caption is read here.
    ProgressWindow() {
        window_ = new Fl_Double_Window(420, 240, keep(form_.caption()));
        operation_ = label(10, 8, 400, 22, "");
        operation_->labelfont(FL_HELVETICA_BOLD);
        file_ = label(10, 30, 400, 22, "");
        bar_ = new Fl_Progress(10, 56, 400, 20);
        bar_->minimum(0);
        bar_->maximum(100);
        bar_->color(FL_BLACK);
        bar_->selection_color(kLime);
        bar_->box(FL_DOWN_BOX);
        label(10, 86, 120, 20, "Errors:");
        // The index in counts_ must match the index in form_.counts(), because refresh() copies
        // them one to one. Moving a label on screen is harmless, but renumbering it shows the
        // wrong count.
        counts_[0] = label(140, 86, 70, 20, "");
        label(10, 108, 120, 20, "Warnings:");
        label(130, 108, 75, 20, "Reported:");
        counts_[1] = label(205, 108, 55, 20, "");
        label(260, 108, 90, 20, "Suppressed:");
        counts_[2] = label(350, 108, 60, 20, "");
        label(10, 130, 120, 20, "Messages:");
        label(130, 130, 75, 20, "Reported:");
        counts_[3] = label(205, 130, 55, 20, "");
        label(260, 130, 90, 20, "Suppressed:");
        counts_[4] = label(350, 130, 60, 20, "");
        label(10, 152, 130, 20, "Lines Assembled:");
        counts_[5] = label(140, 152, 70, 20, "");
        ok_ = new Fl_Return_Button(80, 196, 80, 28, "&OK");
        help_ = new Fl_Button(170, 196, 80, 28, "&Help");
        cancel_ = new Fl_Button(260, 196, 80, 28, "&Cancel");
        // OK and Help start hidden, leaving Cancel as the one visible button; from then on
        // refresh() follows the form.
        ok_->hide();
        help_->hide();
        onEvent(ok_, [] { ExitProgram(); });
        onEvent(help_, [] { helpWindow->showModal(kFaqPage); });
        // The click arrives while RunAssembly is still on the stack, through pumpMessages or the
        // loop of a message box. It therefore only informs the form and does not end the program.
        onEvent(cancel_, [this] { form_.cancelClick(); });
        onEvent(window_, [this] { close(); });
        window_->end();
        fixSize(window_);
    }

    Fl_Window* window() { return window_; }
    bool running() const { return running_; }

    // Runs one assembly with this window showing; returns when the result is shown.
    void run(const std::string& commandLine, const std::string& sourceName) {
        window_->show();
        Fl::focus(cancel_);
        // Draws the window now, because the assembly runs on this same thread and the main event
        // loop does not resume until it has returned.
        Fl::flush();
        // While this is set, close() defers the exit and script steps wait.
        running_ = true;
        RunAssembly(commandLine, sourceName);
        running_ = false;
        // A close request made during the run is honoured only here, after RunAssembly has
        // returned.
        if (closeRequested_) ExitProgram();
        if (QuietMode) {
            // The result stays on screen for half a second, then the program ends.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ExitProgram();
        }
    }

    void showError(const std::string& text) override {
        echo(text);
        // The icon is shared by all message boxes and keeps its colour, so each kind of box sets
        // it again before showing.
        fl_message_icon()->labelcolor(kRed);
        fl_message_title("Error");
        // The text is passed as an argument and not as the format, so a percent sign in it is
        // shown as it is. The call returns only when the box is closed, and the assembly waits
        // until then.
        fl_alert("%s", text.c_str());
    }
    void showWarning(const std::string& text) override {
        echo(text);
        fl_message_icon()->labelcolor(fl_rgb_color(192, 128, 0));
        fl_message_title("Warning");
        fl_alert("%s", text.c_str());
    }
    void clearFields() override {
        form_.clearFields();
        refresh();
    }
    void setOperation(const std::string& text) override {
        form_.setOperation(text);
        // copy_label gives the widget its own copy, so the form may change its string afterwards.
        operation_->copy_label(form_.operation().c_str());
        repaint(operation_);
    }
    void setFileName(const std::string& name) override {
        // An unchanged name returns early, which avoids a redraw and a flush for each source line.
        if (!form_.setFileName(name)) return;
        file_->copy_label(form_.fileName().c_str());
        repaint(file_);
    }
    void setProgress(int percent) override {
        if (!form_.setProgress(percent)) return;
        // The bar shows the value the form holds, not the raw argument, so the form stays the one
        // source of what is on screen.
        bar_->value(static_cast<float>(form_.bar()));
        repaint(bar_);
    }
    void showCounts(int32_t errors, int32_t warningsReported, int32_t warningsSuppressed,
                    int32_t messagesReported, int32_t messagesSuppressed, uint16_t lines) override {
        form_.showCounts(errors, warningsReported, warningsSuppressed, messagesReported,
                         messagesSuppressed, lines);
        // The counts change together, so the whole window is brought up to date at once.
        refresh();
    }
    void showResult(const std::string& text, bool success) override {
        form_.showResult(text, success, QuietMode);
        refresh();
        // The focus can move to OK only after refresh() has made the button visible.
        if (form_.okVisible()) Fl::focus(ok_);
    }
    // Handles the events already waiting and returns without blocking. Clicks on Cancel or on the
    // close box reach the window this way during an assembly.
    void pumpMessages() override { Fl::check(); }

private:
    // Scripted runs also write the boxes' texts, for the test to read.
    static void echo(const std::string& text) {
        if (scripted) std::fprintf(stderr, "%s\n", text.c_str());
    }
    void repaint(Fl_Widget* widget) {
        widget->redraw();
        // redraw() only marks the widget as damaged. The flush puts it on screen at once, since no
        // event loop runs between two source lines.
        Fl::flush();
    }
    // Copies the full state of the form into the widgets, whatever changed before. A new field of
    // the form that should be visible needs a line here.
    void refresh() {
        operation_->copy_label(form_.operation().c_str());
        file_->copy_label(form_.fileName().c_str());
        bar_->value(static_cast<float>(form_.bar()));
        bar_->selection_color(form_.barColor() == BarColor::Lime ? kLime : kRed);
        for (size_t i = 0; i < counts_.size(); ++i) counts_[i]->copy_label(form_.counts()[i].c_str());
        form_.okVisible() ? ok_->show() : ok_->hide();
        form_.helpVisible() ? help_->show() : help_->hide();
        form_.cancelVisible() ? cancel_->show() : cancel_->hide();
        window_->redraw();
        Fl::flush();
    }
    // Closing the window ends the program; during a run it first stops the
    // assembly, so that no output file is left half written.
    void close() {
        // FLTK also calls a window's callback for the Escape key; only a real close request should
        // go on from here.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        // ExitProgram does not come back, so the lines below are reached only during a run.
        if (!running_) ExitProgram();
        // run() looks at this flag once the assembly has returned, and the cancel click asks the
        // form to stop it.
        closeRequested_ = true;
        form_.cancelClick();
    }

    ProgressForm form_;
    Fl_Double_Window* window_;
    Fl_Box* operation_;
    Fl_Box* file_;
    Fl_Progress* bar_;
    std::array<Fl_Box*, 6> counts_{};
    Fl_Button* ok_;
    Fl_Button* help_;
    Fl_Button* cancel_;
    bool running_ = false;
    bool closeRequested_ = false;
};

// ---- Settings window ---------------------------------------------------------------

class SettingsWindow {
public:
    // Creates the controls, then registers their names and hints, then attaches the callbacks. The
    // widgets hold no settings until show() applies them, and collect() reads them back.
    explicit SettingsWindow(ProgressWindow& progress) : progress_(progress) {
        window_ = new Fl_Double_Window(560, 452, keep(MainCaption()));
        label(10, 6, 200, 20, MainControl("SourceFile").caption);
        source_ = new Fl_Input(10, 28, 430, 25);
        auto* browse = new Fl_Button(450, 28, 100, 25, MainControl("Browse").caption);

        // The count must not exceed the length of the item array. Four items make the frame 106
        // high, from 82 to 188, which clears the row of controls starting at 200.
        radix_ = std::make_unique<RadioGroup>(10, 82, 170, MainControl("DefaultRadix").caption, kRadixItems, 4);
        warning_ = std::make_unique<RadioGroup>(190, 82, 180, MainControl("WarningLevel").caption, kWarningItems, 4);
        hex_ = std::make_unique<RadioGroup>(380, 82, 170, MainControl("HexOutput").caption, kHexItems, 4);

        errorFile_ = check(10, 200, "ErrorFile");
        listFile_ = check(10, 224, "ListFile");
        xrefFile_ = check(10, 248, "CrossReferenceFile");
        objectFile_ = check(10, 272, "ObjectFile");
        caseSensitive_ = check(10, 296, "CaseSensitive");
        enhancedMode_ = check(10, 320, "EnhancedMode");

        macro_ = std::make_unique<RadioGroup>(190, 222, 180, MainControl("MacroExpansion").caption, kMacroItems, 3);

        label(380, 200, 170, 20, MainControl("Processor").caption);
        processor_ = new Fl_Input_Choice(380, 222, 170, 25);
        // This list is also what processorExit() checks a typed name against.
        for (const auto& item : ProcessorItems()) processor_->add(keep(item));
        label(380, 256, 170, 20, MainControl("TabSize").caption);
        tabSize_ = new Fl_Spinner(380, 278, 70, 25);
        tabSize_->type(FL_INT_INPUT);
        tabSize_->range(kTabSizeMin, kTabSizeMax);
        tabSize_->step(1);

        extra_ = new Fl_Input(110, 356, 440, 25, MainControl("ExtraOptions").caption);
        save_ = check(10, 392, "SaveSettings");
        // Widens the box beyond the 175 pixels that check() gives, to make room for its longer
        // caption.
        save_->size(240, 24);
        auto* exit = new Fl_Button(270, 392, 85, 28, MainControl("Exit").caption);
        assemble_ = new Fl_Return_Button(362, 392, 115, 28, MainControl("Assemble").caption);
        auto* help = new Fl_Button(484, 392, 66, 28, MainControl("Help").caption);

        status_ = new Fl_Box(0, 428, 560, 24);
        status_->box(FL_THIN_DOWN_BOX);
        status_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
        window_->end();
        fixSize(window_);
        window_->iconlabel(kApplicationTitle);

        name(source_, "SourceFile");
        name(browse, "Browse");
        name(radix_->group, "DefaultRadix");
        name(warning_->group, "WarningLevel");
        name(hex_->group, "HexOutput");
        name(macro_->group, "MacroExpansion");
        // The processor box is made of an input and a menu button, and the mouse may be over
        // either, so all three get the hint. The first registration keeps the name, so control()
        // returns the whole box and not one of its parts.
        name(processor_, "Processor");
        name(processor_->input(), "Processor");
        name(processor_->menubutton(), "Processor");
        name(tabSize_, "TabSize");
        name(extra_, "ExtraOptions");
        name(exit, "Exit");
        name(assemble_, "Assemble");
        name(help, "Help");
        for (auto* group : {radix_.get(), warning_.get(), hex_.get(), macro_.get()}) {
            // A radio button has no entry of its own in the control table and takes the hint of
            // its group.
            for (auto* item : group->items) hints_[item] = hints_[group->group];
        }

        onEvent(browse, [this] { browseClick(); });
        onEvent(objectFile_, [this] { objectFileClick(); });
        // Leaving the processor box checks the typed name.
        processor_->input()->when(FL_WHEN_RELEASE_ALWAYS);
        // The callback goes on the inner input and replaces the one Fl_Input_Choice installed
        // there, so typed text is checked by processorExit().
        onEvent(processor_->input(), [this] { processorExit(); });
        onEvent(exit, [] { ExitProgram(); });
        onEvent(assemble_, [this] { assembleClick(); });
        onEvent(help, [] { helpWindow->showModal(0); });
        onEvent(window_, [] {
            if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
            ExitProgram();
        });
        // A timeout fires once; showHint arms the next one itself. The timer holds this pointer,
        // so the object must live as long as the event loop.
        Fl::add_timeout(0.1, showHint, this);
    }

    void show(const Settings& settings) {
        apply(settings);
        // A top of -1 means that no position is stored, and the window is centred. On a 1920 by
        // 1080 screen that gives left (1920 - 560) / 2 = 680 and top (1080 - 452) / 2 = 314.
        if (settings.top == -1) {
            window_->position((Fl::w() - window_->w()) / 2, (Fl::h() - window_->h()) / 2);
        } else {
            window_->position(settings.left, settings.top);
        }
        window_->show();
        Fl::focus(assemble_);
    }

    // Counterpart of apply(): a new setting must be added to both, or it is lost between reading
    // and saving. It works on the widgets even when the window is hidden, which matters once an
    // assembly has started.
    Settings collect() const {
        Settings s;
        s.sourceFile = source_->value();
        // Radio settings are stored as the index of the chosen item, so the order of the item
        // arrays is part of their meaning.
        s.radix = radix_->value();
        s.warningLevel = warning_->value();
        s.hexOutput = hex_->value();
        s.errorFile = errorFile_->value() != 0;
        s.listFile = listFile_->value() != 0;
        s.xrefFile = xrefFile_->value() != 0;
        s.objectFile = objectFile_->value() != 0;
        s.caseSensitive = caseSensitive_->value() != 0;
        s.enhancedMode = enhancedMode_->value() != 0;
        s.macroExpansion = macro_->value();
        s.processor = processor_->value();
        s.tabSize = static_cast<int>(tabSize_->value());
        s.extraOptions = extra_->value();
        // The position is read from the window itself; show() is what restores it.
        s.top = window_->y();
        s.left = window_->x();
        s.saveSettings = save_->value() != 0;
        return s;
    }

    Fl_Window* window() { return window_; }
    // The control of the given name, for scripted runs.
    Fl_Widget* control(const std::string& controlName) {
        auto found = named_.find(controlName);
        // An unknown name gives a null pointer, which the caller has to test.
        return found == named_.end() ? nullptr : found->second;
    }
    // Serves three text controls; other names are ignored without a message.
    void setText(const std::string& controlName, const std::string& text) {
        if (controlName == "SourceFile") source_->value(text.c_str());
        if (controlName == "ExtraOptions") extra_->value(text.c_str());
        if (controlName == "Processor") {
            processor_->value(text.c_str());
            // Setting a value in code runs no callback, so the check that follows typing is called
            // by hand.
            processorExit();
        }
    }

private:
    Fl_Check_Button* check(int x, int y, const char* controlName) {
        auto* box = new Fl_Check_Button(x, y, 175, 24, MainControl(controlName).caption);
        // The name is for scripted runs and the hint for the status panel; the two maps are filled
        // together.
        named_[controlName] = box;
        hints_[box] = MainControl(controlName).hint;
        return box;
    }
    void name(Fl_Widget* widget, const char* controlName) {
        // emplace does not overwrite, so the first widget registered under a name keeps it, while
        // each widget still gets its hint below.
        named_.emplace(controlName, widget);
        hints_[widget] = MainControl(controlName).hint;
    }

    void apply(const Settings& s) {
        source_->value(s.sourceFile.c_str());
        radix_->value(s.radix);
        warning_->value(s.warningLevel);
        hex_->value(s.hexOutput);
        errorFile_->value(s.errorFile);
        listFile_->value(s.listFile);
        xrefFile_->value(s.xrefFile);
        objectFile_->value(s.objectFile);
        caseSensitive_->value(s.caseSensitive);
        enhancedMode_->value(s.enhancedMode);
        macro_->value(s.macroExpansion);
        processor_->value(s.processor.c_str());
        tabSize_->value(s.tabSize);
        extra_->value(s.extraOptions.c_str());
        save_->value(s.saveSettings);
        // Setting the check box in code does not run its callback, so the colour of the hex group
        // is brought in line here.
        objectFileClick();
    }

    void objectFileClick() {
        // Decides from the whole current state of the controls, so it can be called after any
        // change. Grey is only a colour: the selected format stays and is still collected.
        hex_->textColor(HexOutputGreyed(collect()) ? FL_INACTIVE_COLOR : FL_FOREGROUND_COLOR);
    }

    void processorExit() {
        ProcessorChoice choice = ProcessorExit(processor_->value(), ProcessorItems());
        // The corrected text goes into the box before the error is shown, because the message box
        // runs its own event loop and the window is visible behind it.
        processor_->value(choice.text.c_str());
        if (!choice.error.empty()) ShowError(choice.error);
    }

    void browseClick() {
        // Filters are separated by a tab, each with its pattern in parentheses. The chooser is a
        // local object, so its value has to be copied before the function returns.
        Fl_File_Chooser chooser(".", "Assembly Source (*.asm)\tAll Files (*)", Fl_File_Chooser::SINGLE,
                                "Open");
        chooser.value("*.asm");
        chooser.preview(0);
        chooser.show();
        while (chooser.shown()) Fl::wait();
        // A dialog closed without a choice still holds its pattern; that
        // names no file.
        const char* chosen = chooser.count() > 0 ? chooser.value() : nullptr;
        // Accepts only a plain file name: no choice, a leftover pattern such as *.asm, or a
        // directory leaves the source field as it was.
        if (chosen != nullptr && std::strpbrk(chosen, "*?[") == nullptr && !fl_filename_isdir(chosen)) {
            source_->value(chosen);
        }
    }

    void assembleClick() {
        Settings settings = collect();
        AssembleRequest request = AssembleClick(settings);
        // With an error the settings window stays open, so the user can correct the input and try
        // again.
        if (!request.error.empty()) {
            ShowError(request.error);
            return;
        }
        // FLTK's main loop ends when no window is shown. That is no problem here, because run()
        // shows the progress window before this callback returns to the loop.
        window_->hide();
        progress_.run(request.commandLine, settings.sourceFile);
    }

    // The hint of the control under the mouse goes to the status panel.
    static void showHint(void* data) {
        auto* self = static_cast<SettingsWindow*>(data);
        const char* hint = "";
        // Starts at the innermost widget under the mouse and climbs through its parents, so a part
        // without a hint shows that of the control around it.
        for (Fl_Widget* w = Fl::belowmouse(); w != nullptr; w = w->parent()) {
            auto found = self->hints_.find(w);
            if (found != self->hints_.end()) {
                hint = found->second;
                break;
            }
        }
        // Compares addresses, not texts, which is enough to avoid a redraw every tenth of a
        // second. The null start value of shownHint_ makes the first tick update the panel.
        if (self->shownHint_ != hint) {
            self->shownHint_ = hint;
            // label() keeps only the pointer, so the hint texts must stay valid while the window
            // exists.
            self->status_->label(hint);
            self->status_->redraw();
        }
        Fl::repeat_timeout(0.1, showHint, data);
    }

    ProgressWindow& progress_;
    Fl_Double_Window* window_;
    Fl_Input* source_;
    std::unique_ptr<RadioGroup> radix_, warning_, hex_, macro_;
    Fl_Check_Button *errorFile_, *listFile_, *xrefFile_, *objectFile_, *caseSensitive_, *enhancedMode_;
    Fl_Check_Button* save_;
    Fl_Input_Choice* processor_;
    Fl_Spinner* tabSize_;
    Fl_Input* extra_;
    Fl_Button* assemble_;
    Fl_Box* status_;
    // Names lead to widgets for scripts, and widgets lead to hints for the status panel. Several
    // widgets can share a hint, but a name leads to just one widget.
    std::map<std::string, Fl_Widget*> named_;
    std::map<Fl_Widget*, const char*> hints_;
    const char* shownHint_ = nullptr;
};

// ---- Scripted runs ------------------------------------------------------------------

// Writes a window's pixels as a binary PPM image.
void snapshot(Fl_Window* window, const std::string& path) {
    // Pending redraws are carried out first, since the pixels are read back from the window and
    // not from the widgets.
    Fl::flush();
    // Reading pixels works on the current drawing window, so this must come before fl_read_image.
    window->make_current();
    int w = window->w(), h = window->h();
    // With a null buffer FLTK allocates the memory, and this function must release it with
    // delete[]. Alpha 0 asks for 3 bytes per pixel, the layout a P6 file needs.
    uchar* pixels = fl_read_image(nullptr, 0, 0, w, h);
    if (pixels == nullptr) return;
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        // For a window of 560 by 452 the header gives these two sizes, and 560 * 452 * 3 = 759360
        // bytes of pixels follow.
        std::fprintf(out, "P6\n%d %d\n255\n", w, h);
        std::fwrite(pixels, 3, static_cast<size_t>(w) * static_cast<size_t>(h), out);
        std::fclose(out);
    }
    delete[] pixels;
}

// A button of the given caption (with or without its '&') inside a group.
Fl_Widget* findButton(Fl_Group* group, const std::string& caption) {
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget* child = group->child(i);
        // Hidden children are passed over together with all they contain, so a script cannot press
        // a button the user does not see.
        if (!child->visible()) continue;
        // Check and round buttons derive from Fl_Button too and match by their caption. A button
        // without a label is skipped before the comparison.
        if (dynamic_cast<Fl_Button*>(child) != nullptr && child->label() != nullptr &&
            (child->label() == caption || child->label() == "&" + caption)) {
            return child;
        }
        if (auto* inner = child->as_group()) {
            // Searches depth first in child order, so the first match wins when two buttons share
            // a caption.
            if (Fl_Widget* found = findButton(inner, caption)) return found;
        }
    }
    return nullptr;
}

// A scripted interaction for automated tests, one step per line:
// "text CONTROL VALUE", "click CONTROL", "shot settings|progress|modal PATH",
// "dismiss" (closes the modal window on top). Steps wait while an assembly
// runs; they go on inside modal windows.
class Script {
public:
    Script(const char* text, SettingsWindow& settings, ProgressWindow& progress)
        : settings_(settings), progress_(progress) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // Empty lines are dropped and take no step, so they add no delay either.
            if (!line.empty()) steps_.push_back(line);
        }
        scripted = true;
        // The delay gives the settings window time to appear before the first step. The timer
        // holds this pointer, so the script must stay alive during Fl::run().
        Fl::add_timeout(0.3, next, this);
    }

private:
    static void next(void* data) {
        auto* self = static_cast<Script*>(data);
        // While an assembly runs, the script only polls and uses up no step, so the next one sees
        // the finished result.
        if (self->progress_.running()) {
            Fl::repeat_timeout(0.1, next, data);
            return;
        }
        // After the last step no new timer is armed, and the script simply stops.
        if (self->position_ >= self->steps_.size()) return;
        // The step is copied and the position advanced before it runs. If the step opens a modal
        // window, this function is entered again from inside it and must find the following step.
        std::string step = self->steps_[self->position_++];
        // Armed first: a step may open a modal window and wait in it.
        Fl::add_timeout(0.2, next, data);
        self->run(step);
    }

    void run(const std::string& step) {
        std::istringstream in(step);
        std::string verb, target;
        in >> verb >> target;
        std::string rest;
        std::getline(in, rest);
        // Only the one space after the target is removed. For "text SourceFile my prog.asm" the
        // target is SourceFile and the rest is "my prog.asm", inner space included.
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        if (verb == "text") {
            settings_.setText(target, rest);
        } else if (verb == "click") {
            Fl_Widget* widget = nullptr;
            // The modal window comes first because it blocks the others. In a modal or progress
            // window the target is a button caption, in the settings window a control name; in
            // either case it is a single word.
            if (Fl::modal() != nullptr) widget = findButton(Fl::modal(), target);
            else if (progress_.window()->shown()) widget = findButton(progress_.window(), target);
            else widget = settings_.control(target);
            if (widget == nullptr) return;
            // do_callback() does not change the button, so a check box is toggled here first and
            // its callback then sees the new state, as with a real click.
            if (auto* box = dynamic_cast<Fl_Check_Button*>(widget)) box->value(!box->value());
            widget->do_callback();
        } else if (verb == "shot") {
            // Any target other than progress or modal means the settings window. With no modal
            // window open the pointer is null and no picture is taken.
            Fl_Window* window = target == "progress" ? progress_.window()
                                : target == "modal"  ? Fl::modal()
                                                     : settings_.window();
            if (window != nullptr) snapshot(window, rest);
        } else if (verb == "dismiss") {
            // Hiding the window ends the loop that waits for it, as its own button would.
            if (Fl::modal() != nullptr) Fl::modal()->hide();
        }
    }

    SettingsWindow& settings_;
    ProgressWindow& progress_;
    std::vector<std::string> steps_;
    size_t position_ = 0;
};

}  // namespace

int RunWindows() {
    // The display is tried here first because FLTK ends the program itself when it cannot open
    // one; this way the caller gets a return value and a notice.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr,
                     "Harlunewin: no display for the settings window; give a source file to assemble from the command line.\n");
        return 1;
    }
    // Hands the open connection to FLTK, so that it does not make a second one.
    fl_open_display(display);
    Fl::scheme("gtk+");
    fl_close = "OK";  // message boxes have one OK button
    Fl::visible_focus(1);

    // The windows are created once and never deleted, since callbacks, timers and the settings
    // saver hold plain pointers to them. The progress window comes first because the settings
    // window keeps a reference to it.
    auto* progress = new ProgressWindow();
    helpWindow = new HelpWindow();
    auto* settings = new SettingsWindow(*progress);
    // From here on messages go to boxes instead of standard error. The port is not owned by ui.cpp
    // and must stay alive.
    setUi(progress);

    std::string fileName = SettingsFileName(ProgramDirectory);
    // The saver reads the controls when it is called, not now, so it sees the last state. It holds
    // its own copy of the file name, and a settings pointer that has to remain valid until then.
    SetSettingsSaver([settings, fileName] {
        Settings current = settings->collect();
        // Nothing is written unless the save box is ticked, and the message appears only for a
        // write that was tried and failed.
        if (current.saveSettings && !WriteSettings(fileName, current)) {
            std::fprintf(stderr, "Harlunewin: couldn't save the settings to \"%s\".\n", fileName.c_str());
        }
    });
    settings->show(ReadSettings(fileName));

    // Declared outside the if, so the script lives through Fl::run(), whose timers point to it.
    std::unique_ptr<Script> script;
    // The variable holds the steps themselves, separated by line breaks, and not the name of a
    // file.
    if (const char* text = std::getenv("HARLUNEWIN_SCRIPT")) {
        script = std::make_unique<Script>(text, *settings, *progress);
    }
    Fl::run();
    // Reached when the last window has been hidden. The program ends inside this call, which is
    // why no return value follows.
    ExitProgram();
}

}  // namespace harlune

// The entry the program looks up after loading this module; the program
// itself holds the engine, whose names this module uses.
extern "C" int harlunewin_window_mode() { return harlune::RunWindows(); }
