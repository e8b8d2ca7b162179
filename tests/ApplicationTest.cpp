/*
 * Checks that the installer application reports the expected name and version and allows more than
 * one running instance.
 */
#include <gtest/gtest.h>

#include "app/mv_installerApplication.h"

TEST (Application, AnswersWithItsNameAndVersionAndAllowsManyInstances)
{
    mv_installerApplication app;

    EXPECT_EQ (app.getApplicationName(), "mv_installer");
    EXPECT_EQ (app.getApplicationVersion(), "1.3.0");
    EXPECT_TRUE (app.moreThanOneInstanceAllowed());
}
