/* A recursive function and one that faults on a zero divisor. */
int fault_wanted;

int factorial(int n)
{
    if (n <= 1) {
        return 1;
    }
    return n * factorial(n - 1);
}

int divide(int a, int b)
{
    return a / b;
}

/*~
  env:
    version: 9.12.288
  testFilters:
  - filterId: arithmetic
    includedFunctions: [factorial, divide]
 */

/*#
  - id: factorial-1
    func: [factorial, [1], rv]
    assert:
      expressions: [rv == 1]

  - id: factorial-5
    func: [factorial, [5], rv]
    assert:
      expressions: [rv == 120]
 */

/*# - id: divide-7-2
   func: [divide, [7, 2], rv]
   assert:
     expressions: [rv == 3] */
