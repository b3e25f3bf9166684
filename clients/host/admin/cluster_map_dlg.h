// "Cluster Map" (dialog 750, modal, opened by the Cluster Map command): the
// clustered controllers of the current server in "Cluster Controller
// List:" and, for the chosen one, its cluster's members and the buses
// their channels share, drawn by CClusterMapPainter.
#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>

#include "clients/host/admin/cluster_map.h"

class QComboBox;

namespace host {

// Control 2548: paints the model's members (the controller picture is
// bitmap 751).
class CClusterMapPainter : public QWidget {
public:
  CClusterMapPainter(const ClusterMapModel &model, QWidget *parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  const ClusterMapModel &model_;
  QImage picture_;
  QFont font_;
};

class CClusterMapDlg : public QDialog {
public:
  explicit CClusterMapDlg(CClientApp &app, QWidget *parent = nullptr);

  const ClusterMapModel &Model() const { return model_; }
  QComboBox *List() const { return list_; }
  CClusterMapPainter *Painter() const { return painter_; }
  // The entry at position chosen in the list: its controller's map.
  void OnSelChange(int position);

private:
  ClusterMapModel model_;
  QComboBox *list_ = nullptr;
  CClusterMapPainter *painter_ = nullptr;
};

// RunClusterMap: the dialog, modal, through the application's interaction.
void RunClusterMap(CClientApp &app);

} // namespace host
