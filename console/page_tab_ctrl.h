// The tab control of the main dialog: it owns the three pages, places them below its
// tabs and shows the page whose tab the mouse pressed.
#pragma once

#include <QTabBar>
#include <QWidget>

#include <array>
#include <functional>

namespace wqx::console {

class CPasswordPage;
class CHiddenPage;
class CFormatPage;
class DialogPage;

class CPageTabCtrl final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFormatPageIndex = 2;

    explicit CPageTabCtrl(QWidget* parent);
    ~CPageTabCtrl() override;

    int InsertItem(int index, const QString& text);
    // Creates the pages and shows the first.
    void Init();
    void SetRectangle();
    // Only the Format page refreshes.
    void RefreshCurrentPage();
    // Hides the shown page and shows page `index` with the keyboard focus.
    void ShowPage(int index);

    // The tab that has the focus (which a press or the keyboard moved).
    int GetCurFocus() const { return bar_->currentIndex(); }
    int CurrentPage() const { return m_tabCurrent; }
    DialogPage* Page(int index) const { return m_tabPages.at(static_cast<std::size_t>(index)); }
    CPasswordPage& PasswordPage() const;
    CHiddenPage& HiddenPage() const;
    CFormatPage& FormatPage() const;
    QTabBar& TabBar() const { return *bar_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void OnLButtonDown();

    QTabBar* bar_;
    std::array<DialogPage*, 3> m_tabPages{};
    int m_tabCurrent = 0;
    const int m_nNumberOfPages = 3;
    bool initialised_ = false;
};

}  // namespace wqx::console
