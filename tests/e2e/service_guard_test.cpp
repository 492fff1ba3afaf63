// A host service that throws while the module calls it (its memory ran out,
// say) must not unwind through the module's frames: the call fails the way
// the boundary allows, the host notes which service failed, and the module
// goes on with its next call.
#include "module_session.h"

#include "abi/service_guard.h"
#include "services/document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using module_session::ModuleSession;
using module_session::Press;

struct FailedCall {
  const char *service;
  double firstX;   // the first object's position x after the press
  double secondX;  // the second's
};

// Two selected objects off the grid; Round snaps their positions to 0.
const FailedCall kFailedCalls[] = {
    {"Bo.setRelPos", 0.3, 0.0},          // the first object keeps its value, the second is rounded
    {"Ge.getActiveDocument", 0.3, 0.3},  // no document: nothing is rounded
    {"Bd.startUndo", 0.0, 0.0},          // a failed undo group does not stop the pass
};

class ServiceGuard : public testing::TestWithParam<FailedCall> {};

TEST_P(ServiceGuard, AnExceptionFailsTheCallAndIsNoted) {
  ModuleSession session;
  auto document = std::make_unique<hostemu::Document>();
  for (const char *name : {"First", "Second"}) {
    HostObject &object = document->addObject(nullptr, name, hostemu::ObjectKind::nullObject);
    object.selected = true;
    object.position = HostVector{0.3, 0.3, 0.3};
  }
  HostObject *first = document->firstObject();
  HostObject *second = first->next();
  session.host.setActiveDocument(std::move(document));
  ASSERT_TRUE(session.Start(KWANTEL_WINDOWS_MODULE));
  ASSERT_TRUE(session.Invoke());
  ASSERT_TRUE(session.Do(module_session::Set(1101, "1")));
  EXPECT_FALSE(session.host.serviceFailure());

  hostemu::throwInNextCall(GetParam().service);
  ASSERT_TRUE(session.Do(Press(1001)));
  const hostemu::ServiceFailure &failure = session.host.serviceFailure();
  ASSERT_TRUE(failure);
  EXPECT_STREQ(failure.service, GetParam().service);
  EXPECT_TRUE(failure.outOfMemory);
  EXPECT_EQ(first->position.x, GetParam().firstX);
  EXPECT_EQ(second->position.x, GetParam().secondX);
  EXPECT_EQ(session.EndAndAccount(), module_session::kNothingLive);
}

INSTANTIATE_TEST_SUITE_P(Services, ServiceGuard, testing::ValuesIn(kFailedCalls),
                         [](const testing::TestParamInfo<FailedCall> &info) {
                           std::string name = info.param.service;
                           name.erase(name.find('.'), 1);
                           return name;
                         });

}  // namespace
