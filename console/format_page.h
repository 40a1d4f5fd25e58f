// The Format Function page: the device's partition layout and sizes, repartition into
// one of six layouts, a new CD-ROM image, and re-formatting one partition. Progress of
// the two long operations arrives as window messages posted to this page.
#pragma once

#include <memory>

#include "dialog_page.h"
#include "window_messages.h"

namespace wqx::console {

class CFormatPage final : public DialogPage {
    Q_OBJECT

public:
    // Which bar the progress message moves.
    enum ProgressTarget { kNoBar = 0, kFormatBar = 1, kIsoBar = 2 };

    explicit CFormatPage(QWidget* parent);

    void Refresh();
    void OnFormat();
    void OnBrowse();
    void OnUpdateIso();
    void OnReFormat();

    WQX_HWND GetSafeHwnd() const { return handle_.value(); }
    int Target() const { return progress_target_; }

protected:
    bool OnInitDialog() override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    void OnWindowMessage(const WindowMessageEvent& m);
    void SetProgress(int id, std::uintptr_t position);
    std::uint32_t FieldSectors(int id) const;

    int progress_target_ = kNoBar;
    // The image update failed: the positions it posts after its failure (0, then 100)
    // would leave the bar full, so the bar stays empty until the next Update ISO.
    bool iso_failed_ = false;
    WindowHandle handle_{this};
};

}  // namespace wqx::console
