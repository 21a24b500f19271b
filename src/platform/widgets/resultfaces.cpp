#include "resultfaces.h"

#include <QFontMetricsF>

#include <memory>

namespace velloran {

QFont ResultFace(int pixels)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixels);
    return font;
}

QString ResultShownText(std::string_view utf8)
{
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

MeasureRun MeasureInResultFace(int pixels)
{
    // A font made elsewhere would share its cached engines with the thread
    // that made it; this one is the measuring thread's own.
    return [pixels, metrics = std::shared_ptr<QFontMetricsF>()](std::string_view run) mutable {
        if (!metrics)
            metrics = std::make_shared<QFontMetricsF>(ResultFace(pixels));
        return metrics->horizontalAdvance(ResultShownText(run));
    };
}

} // namespace velloran
