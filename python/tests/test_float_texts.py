"""A float or double that the IDE writes as text reads back as the same
value: a call's return value and an evaluated expression, so that a script
that feeds a result into the next call or compares it passes the target's
own value on."""

import unittest

from velmora import connect

from simsupport import SimulatorTestCase

PROGRAM = """
float f_clamp_abs(float value, float limit)
{
    float magnitude = value < 0 ? -value : value;
    return magnitude > limit ? limit : magnitude;
}

double d_third(double x)
{
    return x / 3;
}

float f_third(float x)
{
    return x / 3;
}

int main(void)
{
    return 0;
}
"""

# The call, its arguments and the text of its value: the shortest that reads
# back as the same float or double.
CALLS = (
    ("f_clamp_abs", ("39.40625", "55.25"), "39.40625"),
    ("f_clamp_abs", ("-1234.5677", "1e9"), "1234.5677"),
    ("d_third", ("1",), "0.3333333333333333"),
    ("f_third", ("1",), "0.33333334"),
    ("d_third", ("370370367",), "123456789"),
)

MONITOR = connect.DuvalinkDebug.fMonitor


class FloatTextTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-floattext-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.download_program(PROGRAM)

    def test_a_calls_value_reads_back_as_the_same_value(self):
        execution = connect.CExecutionController(self.cmgr)
        for function, arguments, text in CALLS:
            label = "%s(%s)" % (function, ", ".join(arguments))
            result = execution.call(function, connect.StrVector(list(arguments)))
            self.assertEqual(text, result, label)
            # Fed back into the target, the text is the value it came from.
            if function.startswith("f_"):
                self.assertEqual(result, execution.call("f_clamp_abs", result, "3e38"), label)

    def test_an_evaluated_float_or_double_reads_back_as_the_same_value(self):
        data = connect.CDataController(self.cmgr)
        for expression, text in (("(float)39.40625", "39.40625"), ("1.0 / 3", "0.3333333333333333"),
                                 ("(float)1 / 3", "0.33333334"), ("(float)16777217", "16777216")):
            self.assertEqual(text, data.evaluate(MONITOR, expression).getResult(), expression)


if __name__ == "__main__":
    unittest.main()
