"""An exception with a cause reaches scripts with the cause's text after its
own message, through the module's translation of exceptions (the test module
causetest shares it with _connect)."""
import unittest

import causetest


class ExceptionCauseTest(unittest.TestCase):

    def test_the_cause_follows_the_message_and_its_data(self):
        with self.assertRaises(AttributeError) as raised:
            causetest.throwWithCause()
        self.assertEqual(
            "outer  [/out.cpp, 9]\n  __data__:\n    __d__: e\n"
            "  __desc__: inner\n  __data__:\n    __k__: v\n  _cppFile_: /in.cpp\n  _cppLine_: 5\n"
            "  _cppMethod_: velm::A::b\n",
            str(raised.exception))


if __name__ == "__main__":
    unittest.main()
