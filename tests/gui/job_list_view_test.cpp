#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>

#include "gui_fixture.h"
#include "joblist/row_tooltip.h"

namespace qb::test {
namespace {

class JobListViewTest : public GuiTest {};

// Answers the delete question from a script: one answer per question, Cancel when it runs out.
class ScriptedPrompt : public FixedPrompt {
public:
    std::vector<DeleteAnswer> answers;
    std::vector<std::string> names;
    DeleteAnswer ConfirmDelete(const std::string& name) override {
        names.push_back(name);
        if (answers.empty()) return DeleteAnswer::Cancel;
        DeleteAnswer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

TEST_F(JobListViewTest, RowsLoadFromAllFileWithEveryCell) {
    StoreJob("http://127.0.0.1/done.zip", 3000, 3000, 3725, "all there");
    StoreJob("http://127.0.0.1/new.zip", 0, -1, 0);
    StoreJob("http://127.0.0.1/long.iso", 2000000, -1, 360000);
    Start();
    JobListModel* m = frame->view()->jobModel();
    ASSERT_EQ(m->rowCount(), 3);
    ASSERT_EQ(m->columnCount(), 13);
    const QStringList headers = {"URL", "Status", "Resume", "Total", "Download", "Progress", "Bps", "Total time",
                                 "Estimated time", "Threads", "Connections", "Local file", "Comment"};
    for (int c = 0; c < 13; ++c) EXPECT_EQ(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);

    const QStringList done = {"http://127.0.0.1/done.zip", "Finished", "Yes", "3000", "3000", "100.0%", "", "01:02:05",
                              "", "", "", QString::fromStdString(downloads + "/0.bin"), "all there"};
    const QStringList fresh = {"http://127.0.0.1/new.zip", "Ready", "?", "0", "0", "0%", "", "00:00:00",
                               "", "", "", QString::fromStdString(downloads + "/1.bin"), ""};
    for (int c = 0; c < kJobColumnCount; ++c) {
        EXPECT_EQ(Cell(0, c), done[c]) << "column " << c;
        EXPECT_EQ(Cell(1, c), fresh[c]) << "column " << c;
    }
    EXPECT_EQ(Cell(2, ColStatus), "Ready");
    EXPECT_EQ(Cell(2, ColTotalTime), "100:00:00");
    // Sizes and times stand right, names left.
    auto align = [&](int c) { return m->data(m->index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask; };
    EXPECT_EQ(align(ColUrl), Qt::AlignLeft);
    EXPECT_EQ(align(ColTotal), Qt::AlignRight);
    EXPECT_EQ(align(ColConnections), Qt::AlignRight);
    EXPECT_EQ(align(ColComment), Qt::AlignLeft);
}

TEST_F(JobListViewTest, ColumnWidthsFromStoreWithDefaults) {
    store->WriteProfileInt(kMainSection, ProfileKey(ColumnInfo(3).widthKey), 0);
    store->WriteProfileInt(kMainSection, ProfileKey(ColumnInfo(4).widthKey), static_cast<uint32_t>(-5));
    store->WriteProfileInt(kMainSection, ProfileKey(ColumnInfo(5).widthKey), 40);  // narrower than its header: the user's choice
    store->WriteProfileInt(kMainSection, ProfileKey(ColumnInfo(12).widthKey), 123);
    Start();
    CDownloadView* view = frame->view();
    const int table[kJobColumnCount] = {300, 150, 30, 80, 80, 50, 50, 50, 50, 50, 50, 300, 300};
    const QFontMetrics header(view->horizontalHeader()->font());
    for (int c = 0; c < kJobColumnCount; ++c) {
        if (c == ColProgress || c == ColComment) continue;
        const QString text = view->jobModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_GE(view->columnWidth(c), table[c]) << c;
        // The whole header shows, with room for the style's margins.
        EXPECT_GT(view->columnWidth(c), header.horizontalAdvance(text)) << text.toStdString();
        EXPECT_EQ(view->columnWidth(c), std::max(table[c], view->horizontalHeader()->sectionSizeHint(c))) << c;
    }
    EXPECT_EQ(view->columnWidth(ColUrl), 300);
    ASSERT_GT(view->DefaultColumnWidth(ColProgress), 40);
    EXPECT_EQ(view->columnWidth(ColProgress), 40);
    EXPECT_EQ(view->columnWidth(ColComment), 123);
    EXPECT_TRUE(view->showGrid());
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(view->isSortingEnabled());
}

TEST_F(JobListViewTest, ProgressCellPaintsABarBehindItsText) {
    for (const char* u : {"half", "all", "none", "unknown"}) StoreJob(std::string("http://127.0.0.1/") + u, 1000, -1, 0);
    Start();
    const char* have[] = {"500", "1000", "0", "300"};
    for (int r = 0; r < 4; ++r) Edit(r, [&](JobStat& st) { st.downloaded = std::stoll(have[r]); });
    Edit(3, [](JobStat& st) { st.total = -1; });
    frame->resize(1600, 400);
    frame->show();
    QCoreApplication::processEvents();
    CDownloadView* view = frame->view();
    view->setColumnWidth(ColProgress, 200);
    view->scrollTo(view->jobModel()->index(0, ColProgress));
    EXPECT_EQ(Cell(0, ColProgress), "50.0%");  // the text is the cell's, bar or not
    // Text stands right, so a quarter and three quarters across are bar or background only.
    auto pixel = [&](int row, double across) {
        const QRect cell = view->visualRect(view->jobModel()->index(row, ColProgress));
        const QImage image = view->viewport()->grab(cell).toImage();
        return image.pixel(static_cast<int>(image.width() * across), image.height() / 2);
    };
    const QRgb background = pixel(2, 0.25);
    EXPECT_NE(pixel(0, 0.25), background);
    EXPECT_EQ(pixel(0, 0.75), background);
    EXPECT_NE(pixel(1, 0.75), background);
    EXPECT_EQ(pixel(1, 0.25), pixel(1, 0.75));
    EXPECT_EQ(pixel(2, 0.75), background);
    EXPECT_EQ(pixel(3, 0.25), background);  // length unknown: no bar
}

TEST_F(JobListViewTest, JobChangesReachTheViewAsDataChanged) {
    StoreJob("http://127.0.0.1/a", 0, -1, 0);
    Start();
    QSignalSpy spy(frame->view()->jobModel(), &QAbstractItemModel::dataChanged);
    Edit(0, [](JobStat& st) { st.rate = 5000; });
    ASSERT_EQ(spy.count(), 1);
    // The whole row: its cells are one formatting of the job's figures.
    EXPECT_EQ(spy.at(0).at(0).toModelIndex().column(), 0);
    EXPECT_EQ(spy.at(0).at(1).toModelIndex().column(), kJobColumnCount - 1);
    EXPECT_EQ(Cell(0, ColBps), "5000");
}

TEST_F(JobListViewTest, DraggingARowReordersAndStoresTheOrder) {
    for (const char* u : {"a", "b", "c"}) StoreJob(std::string("http://127.0.0.1/") + u, 0, -1, 0);
    Start();
    JobListModel* m = frame->view()->jobModel();
    auto drag = [&](int from, int onto) {
        std::unique_ptr<QMimeData> mime(m->mimeData({m->index(from, 0)}));
        m->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, onto < 0 ? QModelIndex() : m->index(onto, 0));
    };
    auto order = [&] {
        QString s;
        for (int r = 0; r < frame->view()->jobModel()->rowCount(); ++r) s += Cell(r, ColUrl).right(1);
        return s;
    };
    frame->view()->selectRow(0);
    drag(0, 2);
    EXPECT_EQ(order(), "bca");
    EXPECT_EQ(store->GetProfileString(kMainSection, main_key::ALLFILE, ""), "http://127.0.0.1/b\nhttp://127.0.0.1/c\nhttp://127.0.0.1/a\n");
    // The selection moved with the row.
    EXPECT_TRUE(frame->view()->selectionModel()->isRowSelected(2, {}));
    drag(2, 0);
    EXPECT_EQ(order(), "abc");
    drag(1, 1);
    EXPECT_EQ(order(), "abc");
    drag(0, -1);  // below the last row
    EXPECT_EQ(order(), "bca");

    // The next start shows the stored order.
    frame.reset();
    core.reset();
    Start();
    EXPECT_EQ(order(), "bca");
}

TEST_F(JobListViewTest, RowTooltipHasAHeaderDotsAndValuePerColumn) {
    QStringList headers = {"URL", "Comment"};
    QString longValue(100, 'v');
    QString text = BuildRowTooltip(headers, {"http://h/f", longValue});
    QStringList runs = RowTooltipRuns(headers, {"http://h/f", longValue});
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0], "URL" + QString(80 - 3 - 10, '.') + "http://h/f");
    EXPECT_EQ(runs[0].size(), 80);
    // A cell longer than 78 - length(header) is cut; two dots stay.
    EXPECT_EQ(runs[1], "Comment.." + QString(71, 'v'));
    EXPECT_EQ(text, runs[0] + " " + runs[1] + " ");

    StoreJob("http://127.0.0.1/tip.zip", 0, -1, 0, "note");
    Start();
    QStringList lines = frame->view()->jobModel()->RowTooltip(0).split('\n');
    ASSERT_EQ(lines.size(), 13);
    EXPECT_TRUE(lines[12].startsWith("Comment.")) << lines[12].toStdString();
    EXPECT_TRUE(lines[12].endsWith("note"));
    EXPECT_EQ(lines[1], "Status" + QString(80 - 6 - 5, '.') + "Ready");
    // 13 runs of 81 characters would be 1053; the whole text never passes 1279.
    EXPECT_LE(BuildRowTooltip(QStringList(20, "H"), QStringList(20, "v")).size(), 1279);
}

TEST_F(JobListViewTest, EnableRulesFollowSelectionAndJobs) {
    Start();
    EXPECT_FALSE(Enabled(ID_STARTALL));
    EXPECT_FALSE(Enabled(ID_STOPALL));
    EXPECT_TRUE(Enabled(ID_NEWJOB));
    EXPECT_TRUE(Enabled(ID_SCHEDULE));
    frame.reset();
    core.reset();
    for (const char* u : {"a", "b"}) StoreJob(std::string("http://127.0.0.1:9/") + u, 0, -1, 0);
    Start();
    CDownloadView* v = frame->view();
    EXPECT_FALSE(Enabled(ID_START));
    EXPECT_FALSE(Enabled(ID_STOP));
    EXPECT_FALSE(Enabled(ID_DELETE));
    EXPECT_TRUE(Enabled(ID_STARTALL));
    v->selectRow(0);
    EXPECT_TRUE(Enabled(ID_START));
    EXPECT_TRUE(Enabled(ID_DELETE));
    EXPECT_FALSE(Enabled(ID_STOP));
    frame->action(ID_START)->trigger();  // queues the job; no tick runs it
    EXPECT_EQ(Cell(0, ColStatus), "Waiting");
    EXPECT_FALSE(Enabled(ID_START));
    EXPECT_FALSE(Enabled(ID_DELETE));
    EXPECT_TRUE(Enabled(ID_STOP));
    // One selected row with a job and one without: neither Start nor Stop.
    v->selectAll();
    EXPECT_FALSE(Enabled(ID_START));
    EXPECT_FALSE(Enabled(ID_STOP));
    // Two rows: the commands on one job are off, Run needs a finished row; Batch, Import and Wizard are always on.
    for (uint32_t id : {ID_MODIFY, ID_COPYURL, ID_EXPLORE, ID_ADDBOOKMARK, ID_RUNFILE}) EXPECT_FALSE(Enabled(id)) << id;
    for (uint32_t id : {ID_BATCH, ID_IMPORT, ID_WIZARD, ID_EDITBOOKMARK}) EXPECT_TRUE(Enabled(id)) << id;
    // One row whose job is queued: Copy URL yes, Modify no.
    v->clearSelection();
    v->selectRow(0);
    EXPECT_FALSE(Enabled(ID_MODIFY));
    EXPECT_TRUE(Enabled(ID_COPYURL));
    v->selectRow(1);
    EXPECT_TRUE(Enabled(ID_MODIFY));
    // Without a dial-up layer there is nothing to dial.
    EXPECT_FALSE(Enabled(ID_DIAL));
    // Schedule carries its check mark from TIMEDOWNLOAD and writes it at once.
    EXPECT_FALSE(frame->action(ID_SCHEDULE)->isChecked());
    frame->action(ID_SCHEDULE)->trigger();
    EXPECT_TRUE(frame->action(ID_SCHEDULE)->isChecked());
    EXPECT_EQ(store->GetProfileInt(kMainSection, main_key::TIMEDOWNLOAD, 0), 1u);
    frame->action(ID_STOPALL)->trigger();
    core->ProcessMessages();
}

TEST_F(JobListViewTest, DeleteAsksFromTheLastSelectedRow) {
    for (const char* u : {"a", "b", "c"}) StoreJob(std::string("http://127.0.0.1/") + u, 0, -1, 0);
    Start(true);  // answers "Yes to all"
    frame->view()->selectAll();
    frame->action(ID_DELETE)->trigger();
    EXPECT_EQ(prompt->asked, 1);
    EXPECT_EQ(frame->view()->jobModel()->rowCount(), 0);
    EXPECT_EQ(store->GetProfileString(kMainSection, main_key::ALLFILE, "x"), "");
}

TEST_F(JobListViewTest, DeleteAsksForTheSelectedJobsFromTheLastAndStopsAtCancel) {
    for (const char* u : {"a", "b", "c", "d"}) StoreJob(std::string("http://127.0.0.1/") + u, 0, -1, 0);
    auto scripted = std::make_unique<ScriptedPrompt>();
    ScriptedPrompt& asked = *scripted;
    prompt = std::move(scripted);
    core = engine::NewJobList(*store, *prompt, sound, false);
    frame = std::make_unique<CMainFrame>(*core, *store, *prompt);
    core->Initialize(false);
    const JobId a = IdAt(0), d = IdAt(3);
    CDownloadView* v = frame->view();
    // b, c and d selected: d is asked for first; Yes, then Cancel at c.
    v->selectionModel()->select(QItemSelection(v->model()->index(1, 0), v->model()->index(3, 0)),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(v->SelectedJobs(), (std::vector<JobId>{IdAt(1), IdAt(2), d}));
    asked.answers = {DeleteAnswer::Yes, DeleteAnswer::Cancel};
    frame->action(ID_DELETE)->trigger();
    EXPECT_EQ(asked.names, (std::vector<std::string>{"http://127.0.0.1/d", "http://127.0.0.1/c"}));
    EXPECT_FALSE(core->Stat(d));
    ASSERT_EQ(core->JobCount(), 3);
    EXPECT_EQ(IdAt(0), a);
    EXPECT_EQ(store->GetProfileString(kMainSection, main_key::ALLFILE, ""), "http://127.0.0.1/a\nhttp://127.0.0.1/b\nhttp://127.0.0.1/c\n");
    // A queued job in the selection ends the deleting there, and nothing is asked of it.
    core->QueueJob(a);
    v->selectAll();
    asked.names.clear();
    asked.answers = {DeleteAnswer::YesToAll};
    frame->action(ID_DELETE)->trigger();  // disabled: a selected job is queued
    EXPECT_TRUE(asked.names.empty());
    v->OnDelete();
    EXPECT_EQ(asked.names.size(), 1u);
    ASSERT_EQ(core->JobCount(), 1);
    EXPECT_EQ(IdAt(0), a);
    core->OnStopAll();
    core->ProcessMessages();
}

}  // namespace
}  // namespace qb::test
