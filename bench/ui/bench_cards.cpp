// What building the category grid's cards costs on the interface thread: 90 video cards (ten rows
// of a 1280-wide window) created at once, as a grid does when rows come into view, twenty times over.
// The cards carry Chinese titles, remarks and times (each title new, as in a real catalogue) and no
// poster address, so only the interface's own work is timed.

#include "ui_bench_app.h"

#include "support/test_env.h"
#include "support/ui_support.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QTest>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv) {
    UiBenchApp app(argc, argv);
    TestEnv env;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(1280, 720);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;

    std::vector<double> perCard;
    for (int round = 0; round < 21; ++round) {
        const QByteArray qml = QByteArray(R"(
            import QtQuick
            import MivoCommonView
            Flow {
                width: 1280
                Repeater {
                    model: 90
                    delegate: VideoCard {
                        required property int index
                        width: 130
                        video: ({ vod_name: "第)") + QByteArray::number(round) + R"(季 长夜行动之" + index + "号档案",
                                  vod_pic: "", vod_remarks: "更新至" + index + "集",
                                  vod_time: "2026-12-1" + (index % 10) + " 20:00:00", host: { api: "" } })
                    }
                }
            })";
        QElapsedTimer timer;
        timer.start();
        QQuickItem *item = ui::createItem(engine, &window, qml);
        if (!item) return 1;
        item->ensurePolished();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // The first round also loads and compiles the components: it is reported apart.
        if (round == 0) std::printf("first 90 cards (components loaded): %.1f ms\n", ms);
        else perCard.push_back(ms * 1000 / 90);
        QTest::qWait(100); // let the frame with the cards be drawn before the next round
        delete item;
    }
    std::sort(perCard.begin(), perCard.end());
    std::printf("one card: median %.0f us, slowest round %.0f us (90 cards a round, 20 rounds)\n",
                perCard[perCard.size() / 2], perCard.back());
    return 0;
}
