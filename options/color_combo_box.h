#pragma once
#include <QComboBox>

#include <cstdint>

namespace qb {

// The drop-down list of the sixteen colours, each drawn as a swatch without text. The current
// colour is 0x00BBGGRR; a colour that is not among the sixteen becomes black when filled.
class CColorComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 18;
    static constexpr int kColourCount = 16;
    static uint32_t ColourAt(int index);

    explicit CColorComboBox(QWidget* parent = nullptr);
    // Adds the sixteen colours and selects the current one.
    void Fill();
    void SetColour(uint32_t colour) { colour_ = colour; }
    uint32_t colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    uint32_t colour_ = 0;
};

// 0x00BBGGRR as a QColor.
QColor ColourOf(uint32_t bgr);

}  // namespace qb
