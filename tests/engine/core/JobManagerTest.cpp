/*
 * Exercises the job manager with a job that counts its steps and logs its name to a list shared
 * through the fixture. Listed jobs are advanced by Update or Tick and leave the list once
 * finished, whereas RunToCompletion drives one job directly without listing it. The tests fix the
 * order of steps, when the done test happens relative to a step, and how pausing, stopping and
 * ownership behave.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/JobManager.h"

using namespace PL;

namespace {

// Done after a given number of steps; records each step by name.
class CountingJob : public Job {
public:
    CountingJob(std::string name, int stepsToDone, std::vector<std::string>* log)
        : name(std::move(name)), m_stepsToDone(stepsToDone), m_log(log) {}
    // The count and log entry come before the hook, so anything the hook does happens after this
    // step is recorded.
    void Step() override {
        ++steps;
        m_log->push_back(name);
        if (onStep) onStep();
    }
    // With a target of 0 this is true before any step, which separates callers that test first
    // from those that step first.
    bool IsDone() override { return steps >= m_stepsToDone; }

    std::string name;
    int steps = 0;
    std::function<void()> onStep;

private:
    int m_stepsToDone;
    std::vector<std::string>* m_log;
};

class JobManagerTest : public ::testing::Test {
protected:
    Handle<CountingJob> MakeJob(const std::string& name, int stepsToDone) {
        return NewObject<CountingJob>(0, name, stepsToDone, &log);
    }
    Handle<JobManager> jobs = NewObject<JobManager>(0);
    // Jobs hold a raw pointer to this list. It is declared after jobs and so destroyed first;
    // CountingJob touches it only in Step.
    std::vector<std::string> log;
};

TEST_F(JobManagerTest, JobsAreSteppedInInsertionOrderEveryUpdate) {
    Handle<CountingJob> a = MakeJob("A", 3), b = MakeJob("B", 3);
    jobs->AddJobHandle(a);
    jobs->AddJobHandle(b);
    EXPECT_TRUE(a->IsRunning());
    jobs->Update();
    jobs->Update();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "A", "B"}));
    EXPECT_EQ(jobs->GetJobCount(), 2);
}

TEST_F(JobManagerTest, JobDoneOnFirstStepIsSteppedOnceAndRemoved) {
    Handle<CountingJob> a = MakeJob("A", 1), b = MakeJob("B", 2);
    jobs->AddJobHandle(a);
    jobs->AddJobHandle(b);
    jobs->Update();
    // The done test follows the step within the same Update, so A leaves at once while B needs a
    // second pass.
    EXPECT_EQ(a->steps, 1);
    EXPECT_FALSE(a->IsRunning());
    EXPECT_EQ(jobs->GetJobCount(), 1);
    jobs->Update();
    EXPECT_EQ(a->steps, 1);
    EXPECT_EQ(b->steps, 2);
    EXPECT_EQ(jobs->GetJobCount(), 0);
    EXPECT_FALSE(b->IsRunning());

    // Already done before its first step: still stepped once.
    Handle<CountingJob> c = MakeJob("C", 0);
    jobs->AddJobHandle(c);
    jobs->Update();
    EXPECT_EQ(c->steps, 1);
    EXPECT_EQ(jobs->GetJobCount(), 0);
}

TEST_F(JobManagerTest, PausedManagerStepsNothing) {
    Handle<CountingJob> a = MakeJob("A", 1);
    jobs->AddJobHandle(a);
    jobs->SetPaused(true);
    // Pausing is checked through Tick: the job stays listed while paused and resumes on the next
    // Tick after unpausing.
    jobs->Tick();
    EXPECT_EQ(a->steps, 0);
    EXPECT_EQ(jobs->GetJobCount(), 1);
    jobs->SetPaused(false);
    jobs->Tick();
    EXPECT_EQ(a->steps, 1);
    EXPECT_EQ(jobs->GetJobCount(), 0);
}

TEST_F(JobManagerTest, RunToCompletionTestsBeforeEachStep) {
    Handle<CountingJob> done = MakeJob("D", 0);
    jobs->RunToCompletion(done);
    // Unlike a listed job, one that is already done gets no step here.
    EXPECT_EQ(done->steps, 0);
    EXPECT_FALSE(done->IsRunning());

    Handle<CountingJob> three = MakeJob("T", 3);
    // Capturing by reference keeps the job's own hook from holding a handle to the job. The hook
    // shows that the job counts as running during its steps.
    three->onStep = [&] { EXPECT_TRUE(three->IsRunning()); };
    jobs->RunToCompletion(three);
    EXPECT_EQ(three->steps, 3);
    EXPECT_FALSE(three->IsRunning());
    EXPECT_EQ(jobs->GetJobCount(), 0); // never listed
}

TEST_F(JobManagerTest, JobAddedDuringAStepRunsLaterInTheSameUpdate) {
    Handle<CountingJob> a = MakeJob("A", 1), b = MakeJob("B", 5), late = MakeJob("L", 1);
    // The list grows while Update is walking it, so the walk must tolerate that and reach the new
    // entry. A and L finish in one step, leaving only B.
    a->onStep = [&] { jobs->AddJobHandle(late); };
    jobs->AddJobHandle(a);
    jobs->AddJobHandle(b);
    jobs->Update();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "L"}));
    EXPECT_EQ(jobs->GetJobCount(), 1);
}

TEST_F(JobManagerTest, StopFlagEndsAJobAfterOneMoreStep) {
    Handle<CountingJob> a = MakeJob("A", 100);
    jobs->AddJobHandle(a);
    jobs->Update();
    // A stop request does not skip the next step: one step before it and one after make 2 of the
    // 100.
    a->RequestStop();
    jobs->Update();
    EXPECT_EQ(a->steps, 2);
    EXPECT_EQ(jobs->GetJobCount(), 0);
    EXPECT_FALSE(a->IsRunning());
    // Adding clears the stop flag.
    jobs->AddJobHandle(a);
    EXPECT_FALSE(a->IsStopRequested());
    jobs->Update();
    // Had the flag survived, this step would have been followed by removal and the count would be
    // 0.
    EXPECT_EQ(a->steps, 3);
    EXPECT_EQ(jobs->GetJobCount(), 1);
}

TEST_F(JobManagerTest, ListKeepsTheJobAliveAndReleasesItOnRemoval) {
    Handle<CountingJob> a = MakeJob("A", 1);
    // The id is saved first so the object can still be looked up once the test gives up its
    // handle.
    const int64_t id = a.GetId();
    jobs->AddJobHandle(a);
    a.Reset();
    EXPECT_TRUE(ObjectTable::Instance().IsValidId(id));
    jobs->Update();
    // The job finished in its single step, so removal dropped the last handle and its id is no
    // longer valid.
    EXPECT_FALSE(ObjectTable::Instance().IsValidId(id));
}

} // namespace
