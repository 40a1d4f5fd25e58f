// A page of the main dialog: a child window built from its template, shown inside the
// tab control. The subclasses add their command handlers.
#pragma once

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

#include <map>

#include "dialog_builder.h"

namespace wqx::console {

class DialogPage : public QWidget {
    Q_OBJECT

public:
    explicit DialogPage(int template_id, QWidget* parent);

    // Builds the controls from the template and initialises the page (once).
    void Create();
    bool IsCreated() const { return created_; }

    const ControlMap& Controls() const { return controls_; }
    template <class T>
    T* Item(int id) const {
        return controls_.Get<T>(id);
    }

protected:
    // Enter and Esc that a control of the page leaves reach no further: the main
    // dialog would take them for its default button and for closing.
    void keyPressEvent(QKeyEvent* e) override;

    // Controls of a class the builder does not make itself.
    virtual std::map<int, ControlFactory> CustomControls() { return {}; }
    virtual bool OnInitDialog() { return true; }

    template <class Page>
    void OnClicked(int id, void (Page::*handler)()) {
        connect(Item<QAbstractButton>(id), &QAbstractButton::clicked, static_cast<Page*>(this), handler);
    }

private:
    int template_id_;
    bool created_ = false;
    ControlMap controls_;
};

}  // namespace wqx::console
