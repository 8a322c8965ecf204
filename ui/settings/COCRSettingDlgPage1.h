// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QRadioButton;

namespace tessavo {

class InterfaceResources;
class SettingsStore;

// The settings dialog's Scan page: the scan colour (grey or colour), the credit of the text
// recognition and a few lines about the program.
class COCRSettingDlgPage1 final : public QWidget {
public:
  // Shows the stored "OCRScanColor" (colour when absent): 1 chooses Color, any other value Gray.
  COCRSettingDlgPage1(SettingsStore& settings, const InterfaceResources& resources,
                      QWidget* parent = nullptr);
  ~COCRSettingDlgPage1() override;

  // 1 when Color is chosen, else 0.
  int ColorChoice() const;
  // Writes the colour choice to "OCRScanColor".
  void SaveColor();

  QRadioButton* GrayButton() const { return gray_; }
  QRadioButton* ColorButton() const { return color_; }
  // The recognition credit picture; shows nothing when the resources lack it.
  QLabel* Credit() const { return credit_; }

  // Product name and version, year, the credit of the recognition engine and the rights line, in
  // the interface language of `resources`.
  static QString AboutText(const InterfaceResources& resources);

private:
  SettingsStore& settings_;
  QRadioButton* gray_;
  QRadioButton* color_;
  QLabel* credit_;
};

} // namespace tessavo
