#include "page_tab_ctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QWheelEvent>

#include "format_page.h"
#include "hidden_page.h"
#include "password_page.h"

namespace wqx::console {

namespace {

// Tabs that report a left-button press after they have handled it. The wheel does not
// turn them: only a press chooses the page.
class PageTabBar final : public QTabBar {
public:
    PageTabBar(QWidget* parent, std::function<void()> on_press) : QTabBar(parent), on_press_(std::move(on_press)) {
        setDrawBase(false);
        setExpanding(false);
        // The template makes the tab control no tab stop: a press focuses it, Tab does not.
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The base class comes first: it moves the current tab, which the callback then reads.
        QTabBar::mousePressEvent(e);
        if (e->button() == Qt::LeftButton) on_press_();
    }
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }

private:
    std::function<void()> on_press_;
};

void FocusFirstControl(QWidget& page) {
    // The focus chain is a ring, so the walk ends back at the page, which takes the focus itself
    // if it holds no enabled Tab stop.
    for (QWidget* w = page.nextInFocusChain(); w != &page; w = w->nextInFocusChain()) {
        if (page.isAncestorOf(w) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    page.setFocus(Qt::OtherFocusReason);
}

}  // namespace

CPageTabCtrl::CPageTabCtrl(QWidget* parent) : QWidget(parent), bar_(new PageTabBar(this, [this] { OnLButtonDown(); })) {
    // The order is fixed: tab indexes select pages from this array, and the typed accessors cast
    // by position.
    m_tabPages = {new CPasswordPage(this), new CHiddenPage(this), new CFormatPage(this)};
}

CPageTabCtrl::~CPageTabCtrl() = default;

int CPageTabCtrl::InsertItem(int index, const QString& text) {
    const int at = bar_->insertTab(index, text);
    bar_->resize(bar_->sizeHint());
    return at;
}

void CPageTabCtrl::Init() {
    m_tabCurrent = 0;
    for (DialogPage* page : m_tabPages) page->Create();
    initialised_ = true;
    SetRectangle();
}

// The pages fill the client area below the tabs.
void CPageTabCtrl::SetRectangle() {
    bar_->move(0, 0);
    bar_->resize(bar_->sizeHint());
    const QRect tab = bar_->tabRect(0).translated(bar_->pos());
    const int x = tab.left();
    // For a tab 30 pixels high in the top left corner of a 400 by 300 control, the pages start at
    // y 31 and are 399 by 268 pixels.
    const int y = tab.y() + tab.height() + 1;
    const int width = this->width() - tab.left() - 1;
    const int height = this->height() - (tab.y() + tab.height()) - 2;
    for (int i = 0; i < m_nNumberOfPages; ++i) {
        DialogPage* page = m_tabPages.at(static_cast<std::size_t>(i));
        page->setGeometry(x, y, width, height);
        page->raise();
        page->setVisible(i == m_tabCurrent);
    }
}

void CPageTabCtrl::RefreshCurrentPage() {
    if (m_tabCurrent == kFormatPageIndex) FormatPage().Refresh();
}

void CPageTabCtrl::OnLButtonDown() { ShowPage(GetCurFocus()); }

void CPageTabCtrl::ShowPage(int index) {
    if (index == m_tabCurrent || index < 0 || index >= m_nNumberOfPages) return;
    // A tab bar not shown yet scrolls its tabs as if the chosen one were cut off, and
    // the pages, placed below tab 0, would move with them: it takes the index when shown.
    if (bar_->isVisible()) bar_->setCurrentIndex(index);
    Page(m_tabCurrent)->hide();
    m_tabCurrent = index;
    Page(m_tabCurrent)->show();
    FocusFirstControl(*Page(m_tabCurrent));
}

CPasswordPage& CPageTabCtrl::PasswordPage() const { return static_cast<CPasswordPage&>(*m_tabPages[0]); }
CHiddenPage& CPageTabCtrl::HiddenPage() const { return static_cast<CHiddenPage&>(*m_tabPages[1]); }
CFormatPage& CPageTabCtrl::FormatPage() const { return static_cast<CFormatPage&>(*m_tabPages[2]); }

void CPageTabCtrl::paintEvent(QPaintEvent*) {
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // Starts one pixel above the lower edge of the tabs, so that the frame and the tabs overlap.
    frame.rect = rect().adjusted(0, bar_->height() - 1, 0, 0);
    frame.tabBarSize = bar_->size();
    frame.shape = QTabBar::RoundedNorth;
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p, this);
}

void CPageTabCtrl::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (bar_->currentIndex() == m_tabCurrent) return;
    bar_->setCurrentIndex(m_tabCurrent);
    if (initialised_) SetRectangle();
}

void CPageTabCtrl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (initialised_) SetRectangle();
}

}  // namespace wqx::console
