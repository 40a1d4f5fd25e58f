// The Hidden R/W page: sectors of the reserved area read into the byte editor and
// written back from it.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

#include "dialog_page.h"

namespace wqx::console {

class CHexEdit;

class CHiddenPage final : public DialogPage {
    Q_OBJECT

public:
    explicit CHiddenPage(QWidget* parent);

    void OnRead();
    void OnWrite();
    CHexEdit& HexEdit() const { return *hex_edit_; }
    // The editor's bytes differ from those last read, written or shown at the start.
    bool HasUnwrittenEdits() const;

protected:
    std::map<int, ControlFactory> CustomControls() override;
    bool OnInitDialog() override;

private:
    struct Run {
        std::uint32_t lba = 0;
        int sectors = 0;
        std::vector<std::uint8_t> buffer;  // sectors * 512 zero bytes
    };
    // The sector number and count from the fields and a buffer for them; false (with
    // a message) when the count is below 1 or its bytes do not fit one buffer.
    bool ReadRun(Run& run, const QString& no_length_message);
    void ShowBytes(const std::vector<std::uint8_t>& bytes);

    CHexEdit* hex_edit_ = nullptr;
    QByteArray loaded_;  // what ShowBytes last put into the editor
};

}  // namespace wqx::console
