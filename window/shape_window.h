#pragma once

#include "table/shape_table.h"
#include "table/tank_shape.h"

#include <QObject>
#include <QWidget>

#include <map>
#include <optional>

class QAction;
class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class CurvePlot;
class Tdefs;

// The tank seen from the side, its outline and the liquid up to a level, drawn with a plain painter.
class ShapeDrawing : public QWidget {
    Q_OBJECT
public:
    explicit ShapeDrawing(QWidget* parent = nullptr);
    // No shape: an empty drawing.
    void set_shape(const std::optional<TankShape>& shape, double level);
    static QColor liquid();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<TankShape> m_shape;
    double m_level = 0;
};

// The dimensions the window asks for; which of them show depends on the shape and its head.
enum class ShapeDimension { Diameter, Height, Length, Width, HeadDepth, DishRadius, KnuckleRadius };

// The tools menu's "Table from tank shape" window: the shape and its dimensions, its drawing with a level
// marked, the rows and the worst interpolation error as they change, the curve; the rows go into the grid
// as unsaved work, and the grid's table can be compared with the shape. The unit is the channel's.
class ShapeWindow : public QWidget {
    Q_OBJECT
public:
    explicit ShapeWindow(Tdefs& window);

    void apply_language(int language);
    // The shape, its table and the texts from the controls as they stand.
    void recompute();
    // "Use in the table": the rows into the grid's table, which then counts as unsaved work.
    void use_in_table();
    // "Compare with the table": the grid's rows against the shape, row by row.
    void compare_with_table();

    // What the controls give: the shape once its dimensions make one, its table, the unit.
    std::optional<TankShape> shape() const { return m_shape; }
    const GeneratedTable& table() const { return m_table; }
    VolumeUnit unit() const { return m_unit; }

    QComboBox* kind_box() const { return m_kind; }
    QComboBox* head_box() const { return m_head; }
    QDoubleSpinBox* dimension(ShapeDimension which) const { return m_dimensions.at(which); }
    QRadioButton* by_step() const { return m_by_step; }
    QSpinBox* step_box() const { return m_step; }
    QDoubleSpinBox* tolerance_box() const { return m_tolerance; }
    QSlider* level_slider() const { return m_level; }
    QLabel* summary() const { return m_summary; }
    QLabel* level_text() const { return m_level_text; }
    QPushButton* use_button() const { return m_use; }
    QPushButton* compare_button() const { return m_compare; }
    QPushButton* close_button() const { return m_close; }
    QListWidget* deviations() const { return m_deviations; }
    ShapeDrawing* drawing() const { return m_drawing; }
    CurvePlot* curve() const { return m_curve; }

private:
    TankShape shape_from_controls() const;
    void show_relevant_controls();
    void fill_lists();
    void show_level();
    QString unit_text() const;

    Tdefs& m_window;
    int m_language = 0;
    QComboBox* m_kind = nullptr;
    QLabel* m_head_label = nullptr;
    QComboBox* m_head = nullptr;
    std::map<ShapeDimension, QDoubleSpinBox*> m_dimensions;
    std::map<ShapeDimension, QLabel*> m_dimension_labels;
    QLabel* m_kind_label = nullptr;
    QRadioButton* m_by_tolerance = nullptr;
    QRadioButton* m_by_step = nullptr;
    QDoubleSpinBox* m_tolerance = nullptr;
    QSpinBox* m_step = nullptr;
    ShapeDrawing* m_drawing = nullptr;
    QSlider* m_level = nullptr;
    QLabel* m_level_text = nullptr;
    CurvePlot* m_curve = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_use = nullptr;
    QPushButton* m_compare = nullptr;
    QPushButton* m_close = nullptr;
    QListWidget* m_deviations = nullptr;
    std::optional<TankShape> m_shape;
    VolumeUnit m_unit = VolumeUnit::Litres;
    VolumeCurve m_curve_values;
    GeneratedTable m_table;
};

// The menu entry that opens the window, made on first use; both follow the window's language.
class ShapeTool : public QObject {
    Q_OBJECT
public:
    ShapeTool(Tdefs& window, QMenu* menu);
    void apply_language(int language);
    void show_window();
    QAction* action() const { return m_action; }
    ShapeWindow* shape_window() const { return m_shape_window; }

private:
    Tdefs& m_window;
    QAction* m_action = nullptr;
    ShapeWindow* m_shape_window = nullptr;
};
