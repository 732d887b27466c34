// A text field that edits a stored value: it follows the stored value until it gains focus, keeps
// its own text while focused, commits when Enter is pressed or it loses focus, and Escape puts the
// stored value back without committing; focus stays on the field after Enter and Escape, and the
// field follows the stored value again until the next keystroke. Text settled by Enter, Escape or
// `settle` (or the stored value it followed since) is not committed again when the field is left.
// `normalise` shapes every keystroke's text; `commit` returns the text to show afterwards. Main
// thread only.
import { useEffect, useRef, useState } from 'preact/hooks';

export interface EditFieldOptions {
  normalise?(text: string): string;
  /** Commits the text; returns the text the field shows afterwards. */
  commit(text: string): string;
}

export interface EditFieldProps {
  value: string;
  onFocus(event: FocusEvent): void;
  onInput(event: Event): void;
  onKeyDown(event: KeyboardEvent): void;
  onBlur(event: FocusEvent): void;
}

export function useEditField(
  stored: string,
  options: EditFieldOptions,
): EditFieldProps & {
  /** Shows `text` as settled: leaving the field does not commit it. */
  settle(text: string): void;
} {
  const [text, setText] = useState(stored);
  const editing = useRef(false);
  /** The text that Enter, Escape or settle left in the field, until it is typed over. */
  const settled = useRef<string | null>(null);
  const latest = useRef({ stored, options });
  latest.current = { stored, options };

  const show = (input: HTMLInputElement, shown: string) => {
    input.value = shown;
    setText(shown);
    settled.current = shown;
    editing.current = false;
  };

  useEffect(() => {
    if (editing.current) return;
    setText(stored);
    if (settled.current !== null) settled.current = stored;
  }, [stored]);

  return {
    value: text,
    settle(shown) {
      setText(shown);
      settled.current = shown;
    },
    onFocus(event) {
      editing.current = true;
      (event.currentTarget as HTMLInputElement).select();
    },
    onInput(event) {
      const input = event.currentTarget as HTMLInputElement;
      const normalise = latest.current.options.normalise;
      const shaped = normalise ? normalise(input.value) : input.value;
      if (shaped !== input.value) input.value = shaped;
      setText(shaped);
      settled.current = null;
      editing.current = true;
    },
    onKeyDown(event) {
      const input = event.currentTarget as HTMLInputElement;
      if (event.key === 'Enter') {
        event.preventDefault();
        show(input, latest.current.options.commit(input.value));
      } else if (event.key === 'Escape') {
        event.preventDefault();
        show(input, latest.current.stored);
      }
    },
    onBlur(event) {
      editing.current = false;
      const input = event.currentTarget as HTMLInputElement;
      const done = settled.current === input.value;
      settled.current = null;
      if (done) return;
      const shown = latest.current.options.commit(input.value);
      input.value = shown;
      setText(shown);
    },
  };
}
