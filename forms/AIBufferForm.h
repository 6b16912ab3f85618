#pragma once
// The acquisition window.

#include <QWidget>

namespace Forms {

class AIBufferForm : public QWidget {
    Q_OBJECT
  public:
    explicit AIBufferForm(QWidget* parent = nullptr);
};

}  // namespace Forms
